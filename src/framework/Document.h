#pragma once

// Documents: the data of one open file, shown by one or more views (in creation order), opened
// and closed by the document manager through a template. UI thread only.

#include "framework/CmdTarget.h"

#include <string>
#include <vector>

namespace fw {

class DocTemplate;
class View;

class Document : public CmdTarget {
public:
    Document();
    ~Document() override;

    // Opening. OnNewDocument: an empty document (default true). OnOpenDocument: read `path`
    // (default: true when the file can be opened for reading).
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
