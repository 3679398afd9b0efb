#pragma once

// The settings file as the lesson document uses it: one value at a time, read into a buffer of a
// given size with a default, written as text. UserIniProfile is the real one, over the platform's
// private-profile service on the full path of "user.ini". User-interface thread only.

#include <cstddef>
#include <string>

class LessonProfile {
public:
    virtual ~LessonProfile() = default;
    // The value, or `defaultValue` when absent, cut to `size - 1` characters.
    virtual std::string GetString(const char* section, const char* key, const char* defaultValue,
                                  std::size_t size) = 0;
    // False when the value could not be written (refused name, unwritable file).
    virtual bool WriteString(const char* section, const char* key, const char* value) = 0;
};

class UserIniProfile final : public LessonProfile {
public:
    explicit UserIniProfile(std::string path) : m_path(std::move(path)) {}
    std::string GetString(const char* section, const char* key, const char* defaultValue,
                          std::size_t size) override;
    bool WriteString(const char* section, const char* key, const char* value) override;

private:
    std::string m_path;
};
