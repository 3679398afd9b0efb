/*
 * Swaps itself in as the platform's message hook on construction and puts the earlier one back on
 * destruction. Calls are appended to two lists under a mutex, and tests read them back as copies.
 * Nested hooks must therefore be destroyed in reverse order of construction.
 */
#pragma once

// A message hook that records every message box and beep, installed for the life of the object.

#include "platform/MessageBox.h"

#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedMessage {
    std::string text;
    std::string caption;
    unsigned type = 0;
    bool operator==(const RecordedMessage&) const = default;
};

class RecordingMessageHook : public platform::MessageHook {
public:
    RecordingMessageHook() : m_previous(platform::SetMessageHook(this)) {}
    ~RecordingMessageHook() override { platform::SetMessageHook(m_previous); }
    // The platform holds this object's address, so a copy would not be the installed hook.
    RecordingMessageHook(const RecordingMessageHook&) = delete;
    RecordingMessageHook& operator=(const RecordingMessageHook&) = delete;

    int Show(const char* text, const char* caption, unsigned type) override {
        std::lock_guard lock(m_mutex);
        // Both pointers must be non-null, as they are copied into strings here.
        m_messages.push_back({text, caption, type});
        return m_result;
    }
    void Beep(unsigned type) override {
        std::lock_guard lock(m_mutex);
        m_beeps.push_back(type);
    }

    // The button every later message box returns.
    void SetResult(int result) { m_result = result; }

    // Returns a copy, so the caller can walk it while other threads go on recording.
    std::vector<RecordedMessage> Messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<unsigned> Beeps() const {
        std::lock_guard lock(m_mutex);
        return m_beeps;
    }
    // Empties both lists but keeps the result set by SetResult.
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
        m_beeps.clear();
    }

private:
    platform::MessageHook* m_previous;
    mutable std::mutex m_mutex;
    std::vector<RecordedMessage> m_messages;
    std::vector<unsigned> m_beeps;
    int m_result = platform::IDOK;
};

} // namespace testing_support
