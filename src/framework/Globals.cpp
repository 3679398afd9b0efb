/*
 * Message boxes, wait cursor and folder lookups built on the platform layer, the backend and
 * std::filesystem. The wait cursor functions share one process-wide count, and the backend is told
 * to change the cursor when that count leaves or returns to zero, or on a forced reset. The folder
 * functions report failure as an empty string or false.
 */
#include "framework/Globals.h"

#include "framework/App.h"
#include "framework/Backend.h"
#include "framework/StringTable.h"
#include "platform/ModulePath.h"

#include <filesystem>
#include <system_error>

namespace fw {

namespace {
int g_waitCount = 0;
}

int MessageBox(const std::string& text, unsigned type) {
    App* app = GetApp();
    // Without an application object, or with an unnamed one, the caption is empty.
    const std::string caption = app && !app->GetAppName().empty() ? app->GetAppName() : "";
    return platform::MessageBox(text.c_str(), caption.c_str(), type);
}

int MessageBox(UINT textId, unsigned type) {
    return MessageBox(LoadString(textId), type);
}

void BeginWaitCursor() {
    // Begin, Begin, End, End sets the wait cursor at the first call and the arrow at the last.
    if (g_waitCount++ == 0) {
        GetBackend().SetCursor(Cursor::Wait);
    }
}

void EndWaitCursor() {
    // The test for a positive count makes a surplus End do nothing instead of driving the count
    // below zero.
    if (g_waitCount > 0 && --g_waitCount == 0) {
        GetBackend().SetCursor(Cursor::Arrow);
    }
}

void SetWaitCursor(bool wait) {
    if (wait) {
        BeginWaitCursor();
    } else {
        // Drops all open levels at once, so Ends still due from earlier Begins find zero and leave
        // the cursor alone.
        g_waitCount = 0;
        GetBackend().SetCursor(Cursor::Arrow);
    }
}

std::string GetCurrentFolder() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

bool SetCurrentFolder(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::current_path(folder, error);
    return !error;
}

std::string GetProgramFolder() {
    const std::string exe = platform::ExecutableFileName();
    if (exe.empty()) {
        return {};
    }
    // "/opt/app/prog" gives "/opt/app".
    return std::filesystem::path(exe).parent_path().string();
}

} // namespace fw
