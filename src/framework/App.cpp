/*
 * Holds the process-wide application object and takes it from start-up through the backend's event
 * loop to shut-down. Run sets the order: InitInstance, the loop, then ExitInstance. When the main
 * window is destroyed, OnMainWndDestroyed lets go of it and calls Quit, which ends the loop.
 * Profile calls fall back or fail while no file name is set, and recent-file calls do nothing
 * without a list.
 */
#include "framework/App.h"

#include "framework/Frame.h"
#include "framework/StringTable.h"
#include "platform/Profile.h"

#include <vector>

namespace fw {

namespace {
App* g_app = nullptr;
constexpr std::size_t kProfileBuffer = 4096;
} // namespace

RecentFiles::~RecentFiles() = default;

App* GetApp() {
    return g_app;
}

MainFrame* GetMainWnd() {
    return g_app ? g_app->GetMainWnd() : nullptr;
}

App::App(std::string appName) : m_appName(std::move(appName)) {
    g_app = this;
}

App::~App() {
    // The frame goes first, while GetApp still answers this object and its members are alive,
    // because destroying it may call back into OnMainWndDestroyed, which can empty the pointer.
    if (m_mainWndOwned) {
        m_mainWndOwned->DestroyWindow();
    }
    m_mainWndOwned.reset();
    // A later App may have taken over the registration; it must stay registered.
    if (g_app == this) {
        g_app = nullptr;
    }
}

bool App::InitInstance() {
    return true;
}

int App::ExitInstance() {
    if (m_recentFiles) {
        m_recentFiles->WriteList();
    }
    return m_exitCode;
}

int App::Run() {
    if (m_appName.empty()) {
        m_appName = "Application";
    }
    // Cleared before InitInstance, so a Quit asked during start-up still counts and makes the loop
    // return at once.
    GetBackend().ClearQuit();
    if (!InitInstance()) {
        if (m_mainWndOwned) {
            m_mainWndOwned->DestroyWindow();
        }
        ExitInstance();
        return 1;
    }
    // Without a main window nothing would end the loop by closing, so it is skipped.
    if (m_mainWnd) {
        m_exitCode = GetBackend().Run();
    }
    return ExitInstance();
}

void App::SaveSession() {
    if (m_recentFiles) {
        m_recentFiles->WriteList();
    }
}

void App::Quit(int exitCode) {
    m_exitCode = exitCode;
    GetBackend().Quit(exitCode);
}

bool App::OnIdle(long) {
    if (m_mainWnd && m_mainWnd->IsAlive()) {
        m_mainWnd->UpdateControlBars();
    }
    return false;
}

void App::SetMainWnd(std::unique_ptr<MainFrame> frame) {
    m_mainWndOwned = std::move(frame);
    m_mainWnd = m_mainWndOwned.get();
}

void App::OnMainWndDestroyed(MainFrame* frame) {
    if (frame != m_mainWnd) {
        return;
    }
    m_mainWnd = nullptr;
    // The frame may still be on the call stack, so its deletion is deferred.
    DeleteLater(std::move(m_mainWndOwned));
    // Passing m_exitCode back keeps a code that an earlier Quit stored.
    Quit(m_exitCode);
}

void App::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
    m_docManager.AddDocTemplate(std::move(docTemplate));
}

Document* App::OpenDocumentFile(const std::string& path) {
    return m_docManager.OpenDocumentFile(path);
}

void App::AddToRecentFileList(const std::string& path) {
    if (m_recentFiles && !path.empty()) {
        m_recentFiles->Add(path);
    }
}

int App::GetProfileInt(const char* section, const char* key, int defaultValue) const {
    if (m_profileName.empty()) {
        return defaultValue;
    }
    return static_cast<int>(
        platform::GetPrivateProfileInt(section, key, defaultValue, m_profileName));
}

std::string App::GetProfileString(const char* section, const char* key,
                                  const char* defaultValue) const {
    if (m_profileName.empty()) {
        return defaultValue ? defaultValue : "";
    }
    std::vector<char> buffer(kProfileBuffer);
    const std::size_t n = platform::GetPrivateProfileString(
        section, key, defaultValue, buffer.data(), buffer.size(), m_profileName);
    return std::string(buffer.data(), n);
}

bool App::WriteProfileInt(const char* section, const char* key, int value) {
    return !m_profileName.empty() &&
           platform::WritePrivateProfileInt(section, key, value, m_profileName);
}

bool App::WriteProfileString(const char* section, const char* key, const char* value) {
    return !m_profileName.empty() &&
           platform::WritePrivateProfileString(section, key, value, m_profileName);
}

bool App::OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) {
    return DispatchOwn(id, code, ui);
}

} // namespace fw
