#pragma once

// The application object: start-up and shut-down (InitInstance, ExitInstance), the message loop
// with idle processing (command-UI updates of the bars after each batch of events, throttled),
// the document manager, the main window, and the profile (one INI file through the platform's
// profile service). One App exists per process; its constructor registers it. UI thread only.

#include "framework/CmdTarget.h"
#include "framework/DocTemplate.h"

#include <memory>
#include <string>

namespace fw {

class MainFrame;

// The recent-file list, served by the menu helper: the document manager adds every path it
// opened; the application's open of a recent entry removes an entry whose open failed.
class RecentFiles {
public:
    virtual ~RecentFiles();
    virtual void Add(const std::string& path) = 0;
    virtual void Remove(int index) = 0;
    // 0-based; empty when there is no such entry.
    virtual std::string Get(int index) const = 0;
    virtual int GetSize() const = 0;
    virtual void WriteList() = 0;
};

class App : public CmdTarget {
public:
    // `appName` empty: the title string (string table entry of the main frame's resource) or
    // "Application" names the program (message-box captions).
    explicit App(std::string appName = {});
    ~App() override;

    // Start-up: answers false to end the program. Default: true.
    virtual bool InitInstance();
    // Shut-down, after the main window is gone: answers the exit code. Default: writes the
    // recent-file list, answers the code given to Quit.
    virtual int ExitInstance();
    // InitInstance, then the message loop until the main window closes, then ExitInstance.
    // Answers the exit code (ExitInstance's; 1 without a loop when InitInstance failed).
    int Run();
    // Ends the message loop with `exitCode`.
    void Quit(int exitCode = 0);
    // Saves what a normal exit saves, without ending anything: for a session that ends without
    // the main window being closed (see EndSession.h). Default: writes the recent-file list.
    virtual void SaveSession();

    // Idle processing: the command-UI pass over the main frame's and the active child frame's
    // bars. Answers false (no more idle work). Called by the backend after each batch of events
    // (at most every 100 ms) and after window timers; tests call it by hand.
    virtual bool OnIdle(long count);

    // The main window, owned from here on; it is deleted after it was destroyed (closing it
    // destroys it and ends the message loop) or with the application.
    void SetMainWnd(std::unique_ptr<MainFrame> frame);
    MainFrame* GetMainWnd() const { return m_mainWnd; }
    // Core use: the main window was destroyed.
    void OnMainWndDestroyed(MainFrame* frame);

    DocManager& GetDocManager() { return m_docManager; }
    void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    Document* OpenDocumentFile(const std::string& path);

    // The recent-file list (not owned), set by the menu helper; null before.
    void SetRecentFiles(RecentFiles* list) { m_recentFiles = list; }
    RecentFiles* GetRecentFiles() const { return m_recentFiles; }
    void AddToRecentFileList(const std::string& path);

    const std::string& GetAppName() const { return m_appName; }
    void SetAppName(std::string name) { m_appName = std::move(name); }

    // The profile file: an absolute path; empty until set (reads give the defaults, writes fail).
    void SetProfileName(const std::string& path) { m_profileName = path; }
    const std::string& GetProfileName() const { return m_profileName; }
    int GetProfileInt(const char* section, const char* key, int defaultValue) const;
    // Values longer than 4095 bytes are cut there.
    std::string GetProfileString(const char* section, const char* key,
                                 const char* defaultValue = "") const;
    bool WriteProfileInt(const char* section, const char* key, int value);
    // A null `value` deletes the key, a null `key` the section.
    bool WriteProfileString(const char* section, const char* key, const char* value);

    // The route's last step: the application's own handlers.
    bool OnCmdMsg(UINT id, CmdCode code, CmdUI* ui) override;

private:
    std::string m_appName;
    std::string m_profileName;
    MainFrame* m_mainWnd = nullptr;
    std::unique_ptr<MainFrame> m_mainWndOwned;
    DocManager m_docManager;
    RecentFiles* m_recentFiles = nullptr;
    int m_exitCode = 0;
};

// The application object, or null when none exists.
App* GetApp();
// The main window, or null (AfxGetMainWnd).
MainFrame* GetMainWnd();

} // namespace fw
