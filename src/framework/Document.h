#pragma once

// Documents: the data of one open file, shown by one or more views (in creation order), opened
// and closed by the document manager through a template. UI thread only.

#include "framework/CmdTarget.h"

#include <string>
#include <vector>

namespace fw {

class DocTemplate;

// Why a file cannot be read as a document. Only regular files are read: a pipe, a device or a
// socket would block the program or never end.
enum class FileProblem { None, NotFound, NoPermission, Folder, NotAFile, NoAnswer, Other };
struct FileCheck {
    FileProblem problem = FileProblem::None;
    int error = 0; // errno of the failed open or stat, 0 when they succeeded
};
// Opens `path` for reading without blocking (a pipe with no writer answers at once), looks at
// what it is and closes it again. A file system that does not answer within the wait (a hung
// network share) gives NoAnswer; the look is left to finish on its own.
FileCheck CheckReadableFile(const std::string& path);

// Test seams: how long CheckReadableFile waits (default 10 s), and the call with which it opens
// (default ::open; null restores it).
void SetFileCheckWait(int milliseconds);
using FileCheckOpen = int (*)(const char* path, int flags);
void SetFileCheckOpen(FileCheckOpen open);
// The message naming `path` and why it cannot be opened; empty for FileProblem::None.
std::string CannotOpenMessage(const std::string& path, const FileCheck& check);
// The file problem an errno value of a failed open stands for.
FileCheck FileCheckFromErrno(int error);
class View;

class Document : public CmdTarget {
public:
    Document();
    ~Document() override;

    // Opening. OnNewDocument: an empty document (default true). OnOpenDocument: read `path`
    // (default: true when CheckReadableFile finds it readable; otherwise the file is named in a
    // message box with the reason, and the answer is false).
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    // Closing: destroys every frame showing the document (and with them its views), then hands
    // the document to deletion (deferred while a handler runs; see Wnd.h). Overrides call it for
    // the framework's close.
    virtual void OnCloseDocument();

    // Sends OnUpdate(sender, hint, hintObject) to every view but `sender`, in creation order.
    void UpdateAllViews(View* sender, LPARAM hint = 0, Object* hintObject = nullptr);

    const std::vector<View*>& GetViews() const { return m_views; }
    // MFC-style iteration over GetViews: position 0 ends.
    std::size_t GetFirstViewPosition() const { return m_views.empty() ? 0 : 1; }
    View* GetNextView(std::size_t& position) const;

    const std::string& GetPathName() const { return m_path; }
    // Stores the path (made absolute and clean) and takes its file name as the title.
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);
    DocTemplate* GetDocTemplate() const { return m_template; }

    // The views' list; framework use (views add and remove themselves).
    void AddView(View* view);
    void RemoveView(View* view);
    // Takes a view off the list without closing the document when it was the last.
    void DetachView(View* view);
    bool IsClosing() const { return m_closing; }

private:
    friend class DocTemplate;
    std::vector<View*> m_views;
    std::string m_path;
    std::string m_title;
    DocTemplate* m_template = nullptr;
    bool m_closing = false;
};

} // namespace fw
