/*
 * Checks that a path leads to a readable regular file, keeps a document's path, title and views in
 * step, and closes the document with its frames. The check runs on a detached thread that shares
 * its result with the waiting caller. Views and document point at each other, so adding and
 * removing a view updates both sides. Losing the last view starts the close, and a closing flag
 * keeps that close from starting again while frames and views are destroyed.
 */
#include "framework/Document.h"

#include "framework/App.h"
#include "framework/DocTemplate.h"
#include "framework/Frame.h"
#include "framework/View.h"

#include "framework/Globals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

Document::Document() = default;

Document::~Document() {
    // Views do not own the document and may outlive it, so their pointers to it are cleared.
    for (View* view : m_views) {
        view->SetDocumentDirect(nullptr);
    }
}

bool Document::OnNewDocument() {
    m_path.clear();
    return true;
}

// The errno is kept beside the problem because CannotOpenMessage needs it to word the Other case.
FileCheck FileCheckFromErrno(int error) {
    switch (error) {
    case 0:
        return {};
    case ENOENT:
    case ENOTDIR:
        return {FileProblem::NotFound, error};
    case EACCES:
    case EPERM:
        return {FileProblem::NoPermission, error};
    case EISDIR:
        return {FileProblem::Folder, error};
    case ENXIO: // a socket or a device without its driver
    case ENODEV:
        return {FileProblem::NotAFile, error};
    default:
        return {FileProblem::Other, error};
    }
}

namespace {

// Atomic, so a setting can change while another thread is running a check.
std::atomic<int> g_checkWaitMs{10000};
std::atomic<FileCheckOpen> g_checkOpen{nullptr};

// ::open is variadic and does not match the FileCheckOpen signature, hence this wrapper.
int DefaultOpen(const char* path, int flags) {
    return ::open(path, flags);
}

// Judges the opened descriptor rather than the path, so the file examined is the one that was
// opened. A folder can be opened read-only, so it is normally recognised by its mode and not by
// EISDIR.
FileCheck LookAtFile(const std::string& path, FileCheckOpen open) {
    // O_NONBLOCK: opening a pipe must not wait for a writer; O_NOCTTY: a terminal given as a
    // document must not become the program's own.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FileCheckFromErrno(errno);
    struct stat info {};
    FileCheck check;
    if (::fstat(fd, &info) != 0)
        check = FileCheckFromErrno(errno);
    else if (S_ISDIR(info.st_mode))
        check = {FileProblem::Folder, 0};
    else if (!S_ISREG(info.st_mode))
        check = {FileProblem::NotAFile, 0};
    ::close(fd);
    return check;
}

} // namespace

void SetFileCheckWait(int milliseconds) {
    g_checkWaitMs = milliseconds;
}

void SetFileCheckOpen(FileCheckOpen open) {
    g_checkOpen = open;
}

FileCheck CheckReadableFile(const std::string& path) {
    if (path.empty())
        return {FileProblem::NotFound, ENOENT};
    // Even a non-blocking open waits for a file system that does not answer: the look runs on a
    // thread of its own, which is left behind when it takes too long.
    struct Look {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<FileCheck> result;
    };
    // Shared by caller and thread, and freed by whichever finishes last. After a timeout the late
    // thread still writes into live memory; the path is captured by copy for the same reason.
    auto look = std::make_shared<Look>();
    FileCheckOpen open = g_checkOpen.load();
    std::thread([look, path, open = open ? open : &DefaultOpen] {
        FileCheck check = LookAtFile(path, open);
        std::lock_guard lock(look->mutex);
        look->result = check;
        look->done.notify_all();
    }).detach();
    std::unique_lock lock(look->mutex);
    // The predicate covers a result stored before the wait began as well as spurious wake-ups. On
    // a timeout the thread stays behind until its open returns.
    if (!look->done.wait_for(lock, std::chrono::milliseconds(g_checkWaitMs.load()),
                             [&] { return look->result.has_value(); }))
        return {FileProblem::NoAnswer, 0};
    return *look->result;
}

std::string CannotOpenMessage(const std::string& path, const FileCheck& check) {
    const std::string name = "\"" + path + "\"";
    switch (check.problem) {
    case FileProblem::None:
        return {};
    case FileProblem::NotFound:
        return "The file " + name + " cannot be found.";
    case FileProblem::NoPermission:
        return "The file " + name + " cannot be opened: you have no permission to read it.";
    case FileProblem::Folder:
        return name + " is a folder, not a file.";
    case FileProblem::NotAFile:
        return name + " is not a file that can be opened (it is a device, a pipe or a socket).";
    case FileProblem::NoAnswer:
        return "The file " + name +
               " cannot be opened: its disk or network folder does not answer.";
    case FileProblem::Other:
        break;
    }
    return "The file " + name + " cannot be opened: " + std::strerror(check.error) + ".";
}

// Only checks the file and reads no content; loading the data is left to overrides.
bool Document::OnOpenDocument(const std::string& path) {
    const FileCheck check = CheckReadableFile(path);
    if (check.problem == FileProblem::None)
        return true;
    MessageBox(CannotOpenMessage(path, check), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
}

void Document::OnCloseDocument() {
    if (m_closing) {
        return;
    }
    DispatchScope scope;
    // Set before any frame goes: destroying the views can bring RemoveView here with an empty
    // list, and the flag stops a second close.
    m_closing = true;
    // Each frame once, in the order of the views; destroying a frame takes its views with it.
    std::vector<Frame*> frames;
    for (View* view : m_views) {
        if (Frame* frame = view->GetParentFrame();
            frame && std::find(frames.begin(), frames.end(), frame) == frames.end()) {
            frames.push_back(frame);
        }
    }
    for (Frame* frame : frames) {
        frame->DestroyWindow();
    }
    // Views left without a frame (none in the program) go as well.
    auto views = m_views;
    // Walks a copy because a view being destroyed can take itself out of m_views.
    for (View* view : views) {
        view->DestroyWindow();
    }
    if (m_template) {
        // This function is still running on the object, so deletion goes through DeleteLater. A
        // document without a template is not deleted here.
        DeleteLater(m_template->RemoveDocument(this));
    }
}

void Document::UpdateAllViews(View* sender, LPARAM hint, Object* hintObject) {
    DispatchScope scope;
    // A copy: a view may close the document from its handler; views gone meanwhile are skipped.
    auto views = m_views;
    for (View* view : views) {
        // m_views is read again after each handler, so the document must outlive the loop even if
        // a handler closes it. The pointer is looked up before it is used, as its view may be
        // gone.
        if (view != sender && std::find(m_views.begin(), m_views.end(), view) != m_views.end()) {
            view->OnUpdate(sender, hint, hintObject);
        }
    }
}

// Positions count from 1. With three views, successive calls move 1 to 2, 2 to 3 and 3 to 0, each
// returning a view; a position of 0 or past the end gives null and is reset to 0.
View* Document::GetNextView(std::size_t& position) const {
    if (position == 0 || position > m_views.size()) {
        position = 0;
        return nullptr;
    }
    View* view = m_views[position - 1];
    position = position < m_views.size() ? position + 1 : 0;
    return view;
}

void Document::SetPathName(const std::string& path) {
    // Stored in the same form MatchDocType compares with. "/home/u/docs/../a.txt" is kept as
    // "/home/u/a.txt" and titled "a.txt".
    m_path = NormalisePath(path);
    SetTitle(std::filesystem::path(m_path).filename().string());
}

void Document::SetTitle(const std::string& title) {
    m_title = title;
    std::vector<Frame*> frames;
    for (View* view : m_views) {
        Frame* frame = view->GetParentFrame();
        // A frame holding several views of the document gets its text set once, and frames that do
        // not add to the title are left alone.
        if (frame && frame->GetAddToTitle() &&
            std::find(frames.begin(), frames.end(), frame) == frames.end()) {
            frames.push_back(frame);
            frame->SetWindowText(title);
        }
    }
    if (MainFrame* main = GetMainWnd()) {
        main->UpdateFrameTitle();
    }
}

void Document::AddView(View* view) {
    // Null and repeated views are ignored, so each view is listed once and UpdateAllViews reaches
    // it once.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
        m_views.push_back(view);
        view->SetDocumentDirect(this);
    }
}

void Document::DetachView(View* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    // The view may already belong to another document; that newer link must not be cleared.
    if (view && view->GetDocument() == this) {
        view->SetDocumentDirect(nullptr);
    }
}

void Document::RemoveView(View* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) {
        return;
    }
    m_views.erase(it);
    if (view->GetDocument() == this) {
        view->SetDocumentDirect(nullptr);
    }
    // The last view gone closes the document (the document's own close decides what that means).
    if (m_views.empty() && !m_closing && m_template) {
        // May hand this document over for deletion, so nothing after this call should touch its
        // members.
        OnCloseDocument();
    }
}

} // namespace fw
