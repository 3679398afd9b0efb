/*
 * Opens files and new documents by matching a path against registered templates, then building a
 * document, a frame and views from the chosen template's classes. The manager asks the templates
 * for a confidence, then either activates a frame of the document already open or passes the path
 * to the best template. That template registers the document before its frame exists and loads the
 * data before the frame's initial update. Vectors of unique_ptr hold ownership, and parallel lists
 * of raw pointers serve iteration and callers.
 */
#include "framework/DocTemplate.h"

#include "framework/App.h"
#include "framework/Document.h"
#include "framework/OwnedList.h"
#include "framework/StringTable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fw {

// Works on the text alone: in /home/u, "a/../b.txt" becomes "/home/u/b.txt" whether or not the
// file exists. Symbolic links are not resolved, and an empty path stays empty.
std::string NormalisePath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Without an absolute form the path is cleaned as given, so the key may stay relative.
    if (error) {
        absolute = std::filesystem::path(path);
    }
    return absolute.lexically_normal().string();
}

namespace {

// Compares backwards from both ends; the length check keeps that walk inside `text`. An empty tail
// answers false, so a template without a filter extension does not claim every path.
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    if (tail.empty() || tail.size() > text.size()) {
        return false;
    }
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
        // tolower needs a value in the unsigned char range, and a plain char above 127 may be
        // negative.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

// ---- DocTemplate ----

DocTemplate::DocTemplate(UINT resourceId, DocClass docClass, FrameClass frameClass,
                         ViewClass viewClass, std::string docString)
    : m_resourceId(resourceId), m_docClass(docClass), m_frameClass(frameClass),
      m_viewClass(viewClass), m_docString(std::move(docString)) {
    if (m_docString.empty()) {
        m_docString = LoadString(resourceId);
    }
}

DocTemplate::~DocTemplate() {
    // Documents go before the template they point to; their frames are gone by now.
    while (!m_documents.empty()) {
        // Destroys the documents last to first while the template's other members still exist.
        m_documents.pop_back();
    }
}

// Skips one newline per preceding field. In "Main\nDoc\nNew", DocName (1) starts at 5 and ends at
// 8, giving "Doc"; FileNewName runs to the end of the string; FilterName finds no third newline
// and is empty.
std::string DocTemplate::GetDocString(DocString field) const {
    std::size_t start = 0;
    for (int i = 0; i < static_cast<int>(field); ++i) {
        start = m_docString.find('\n', start);
        if (start == std::string::npos) {
            return {};
        }
        ++start;
    }
    const std::size_t end = m_docString.find('\n', start);
    return m_docString.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Open documents are searched before the extension is tested, so an open file is found even under
// a template whose extension does not fit. The answer is at least Maybe, so any template can serve
// as a fallback.
DocTemplate::Confidence DocTemplate::MatchDocType(const std::string& path, Document** open) const {
    if (open) {
        *open = nullptr;
    }
    const std::string key = NormalisePath(path);
    for (Document* document : m_documentList) {
        // A document without views (its opening failed after its frame was made) is not open.
        if (!document->GetViews().empty() && !document->IsClosing() &&
            document->GetPathName() == key) {
            if (open) {
                *open = document;
            }
            return Confidence::AlreadyOpen;
        }
    }
    if (EndsWithNoCase(path, GetDocString(DocString::FilterExt))) {
        return Confidence::Yes;
    }
    return Confidence::Maybe;
}

Document* DocTemplate::AddDocument(std::unique_ptr<Document> document) {
    Document* raw = document.get();
    if (!raw) {
        return nullptr;
    }
    // This back pointer is what lets the document take itself out of the template when it closes.
    raw->m_template = this;
    m_documents.push_back(std::move(document));
    m_documentList.push_back(raw);
    return raw;
}

// Ownership passes to the caller; dropping the result would delete the document at once, so
// callers hand it to DeleteLater.
std::unique_ptr<Document> DocTemplate::RemoveDocument(Document* document) {
    m_documentList.erase(std::remove(m_documentList.begin(), m_documentList.end(), document),
                         m_documentList.end());
    return TakeOwned(m_documents, document);
}

ChildFrame* DocTemplate::CreateNewFrame(Document* document, ChildFrame* other) {
    MainFrame* main = GetMainWnd();
    if (!main) {
        return nullptr;
    }
    std::unique_ptr<Frame> created = m_frameClass.CreateObject();
    auto* child = dynamic_cast<ChildFrame*>(created.get());
    if (!child) {
        return nullptr;
    }
    // The cast is checked while `created` still owns the object, so a frame of the wrong class is
    // deleted on the early return. Only then does ownership move to the ChildFrame pointer.
    created.release();
    std::unique_ptr<ChildFrame> owned(child);
    child->SetDocTemplate(this);
    CreateContext context;
    context.viewClass = &m_viewClass;
    context.document = document;
    context.docTemplate = this;
    context.lastView = other ? other->GetActiveView() : nullptr;
    return main->AddChildFrame(std::move(owned), context);
}

void DocTemplate::InitialUpdateFrame(Frame* frame, Document* document, bool makeVisible) {
    if (frame) {
        frame->InitialUpdateFrame(document, makeVisible);
    }
}

// The order matters: the frame exists before loading, the path or title is set only after loading
// succeeds, and the initial update comes last, when the data is there to show.
Document* DocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
    DispatchScope scope;
    std::unique_ptr<Document> created = m_docClass.CreateObject();
    if (!created) {
        return nullptr;
    }
    Document* document = AddDocument(std::move(created));
    ChildFrame* frame = CreateNewFrame(document, nullptr);
    if (!frame) {
        DeleteLater(RemoveDocument(document));
        return nullptr;
    }
    const bool opened = path.empty() ? document->OnNewDocument() : document->OnOpenDocument(path);
    if (!opened) {
        // The frame and its views go; the document with them, whatever its own close does.
        frame->DestroyWindow();
        // Destroying the frame may already have closed the document through its last view, which
        // takes it out of the template; the test covers that case.
        if (auto owned = RemoveDocument(document)) {
            DeleteLater(std::move(owned));
        }
        return nullptr;
    }
    if (path.empty()) {
        const std::string name = GetDocString(DocString::DocName);
        // There is no counter: a DocName of "Sheet" titles each new document "Sheet1".
        document->SetTitle(name.empty() ? "Untitled" : name + "1");
    } else {
        document->SetPathName(path);
    }
    frame->InitialUpdateFrame(document, makeVisible);
    return document;
}

// ---- DocManager ----

DocManager::DocManager() = default;

DocManager::~DocManager() {
    while (!m_templates.empty()) {
        m_templates.pop_back();
    }
}

void DocManager::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
    if (docTemplate) {
        // The raw pointer is taken before the move empties `docTemplate`. Registration order later
        // settles ties and the choice for a new document.
        m_templateList.push_back(docTemplate.get());
        m_templates.push_back(std::move(docTemplate));
    }
}

Document* DocManager::OpenDocumentFile(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    DispatchScope scope;
    DocTemplate* best = nullptr;
    auto bestConfidence = DocTemplate::Confidence::No;
    Document* open = nullptr;
    for (DocTemplate* docTemplate : m_templateList) {
        Document* found = nullptr;
        const auto confidence = docTemplate->MatchDocType(path, &found);
        // Strictly greater, so the first template wins a tie. With extensions ".txt" and ".dat",
        // "a.DAT" gets Maybe then Yes and goes to the second; "a.xyz" gets Maybe twice and stays
        // with the first.
        if (confidence > bestConfidence) {
            bestConfidence = confidence;
            best = docTemplate;
            open = found;
        }
        // No confidence ranks higher, so the remaining templates need not be asked.
        if (confidence == DocTemplate::Confidence::AlreadyOpen) {
            break;
        }
    }
    if (!best) {
        return nullptr;
    }
    if (bestConfidence == DocTemplate::Confidence::AlreadyOpen && open) {
        // The frame of the first view (in creation order) that is still shown, else the first.
        Frame* frame = nullptr;
        for (View* view : open->GetViews()) {
            Frame* parent = view->GetParentFrame();
            if (parent && parent->IsWindowVisible()) {
                frame = parent;
                break;
            }
        }
        if (!frame && !open->GetViews().empty()) {
            frame = open->GetViews().front()->GetParentFrame();
        }
        if (frame) {
            frame->ActivateFrame(-1);
        }
        return open;
    }
    Document* document = best->OpenDocumentFile(path, true);
    if (document) {
        if (App* app = GetApp()) {
            // Records the document's stored path rather than the argument, so a relative argument
            // is normally listed in absolute form.
            app->AddToRecentFileList(document->GetPathName());
        }
    }
    return document;
}

Document* DocManager::OnFileNew() {
    for (DocTemplate* docTemplate : m_templateList) {
        if (!docTemplate->GetDocString(DocTemplate::DocString::FileNewName).empty()) {
            // The empty path selects the new-document branch. If this template fails, the answer
            // is null and no later template is tried.
            return docTemplate->OpenDocumentFile({}, true);
        }
    }
    return nullptr;
}

void DocManager::CloseAllDocuments() {
    DispatchScope scope;
    // GetDocuments returns a fresh vector, which the loop needs because closing removes documents
    // from the templates' own lists.
    for (Document* document : GetDocuments()) {
        document->OnCloseDocument();
    }
}

std::vector<Document*> DocManager::GetDocuments() const {
    std::vector<Document*> all;
    for (DocTemplate* docTemplate : m_templateList) {
        const auto& list = docTemplate->GetDocuments();
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

std::vector<std::pair<std::string, std::string>> DocManager::GetFilters() const {
    std::vector<std::pair<std::string, std::string>> filters;
    for (DocTemplate* docTemplate : m_templateList) {
        std::string name = docTemplate->GetDocString(DocTemplate::DocString::FilterName);
        // A template without a filter name is left out here but still takes part in opening paths.
        if (!name.empty()) {
            filters.emplace_back(std::move(name),
                                 docTemplate->GetDocString(DocTemplate::DocString::FilterExt));
        }
    }
    return filters;
}

} // namespace fw
