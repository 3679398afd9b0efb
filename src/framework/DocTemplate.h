#pragma once

// Document templates and the document manager. A template pairs a document class with a frame
// class and a view class under one resource id (its menu, and its document string in the string
// table); the manager opens paths through the templates and keeps one document per file.
// UI thread only.

#include "framework/Frame.h"

#include <memory>
#include <string>
#include <vector>

namespace fw {

class DocTemplate : public CmdTarget {
public:
    // The fields of the document string, "\n"-separated, in this order.
    enum class DocString {
        WindowTitle = 0,
        DocName = 1,
        FileNewName = 2,
        FilterName = 3,
        FilterExt = 4,
        RegFileTypeId = 5,
        RegFileTypeName = 6,
    };
    enum class Confidence { No, Maybe, Yes, AlreadyOpen };

    // `docString` is the resource's document string; when empty it is taken from the string
    // table under `resourceId`.
    DocTemplate(UINT resourceId, DocClass docClass, FrameClass frameClass, ViewClass viewClass,
                std::string docString = {});
    ~DocTemplate() override;

    UINT GetResourceId() const { return m_resourceId; }
    // Empty when the field is missing.
    std::string GetDocString(DocString field) const;
    const DocClass& GetDocClass() const { return m_docClass; }
    const FrameClass& GetFrameClass() const { return m_frameClass; }
    const ViewClass& GetViewClass() const { return m_viewClass; }

    // Yes when `path` ends with the filter extension (ASCII case ignored), AlreadyOpen (with
    // `*open`) when one of this template's documents with views has that path, else Maybe.
    Confidence MatchDocType(const std::string& path, Document** open) const;

    // Creates a document, its frame and views, opens `path` (empty: a new document) and shows the
    // frame when `makeVisible`. Answers the document, or null when it failed (the frame and the
    // document are then gone).
    Document* OpenDocumentFile(const std::string& path, bool makeVisible = true);
    // A new frame of this template for `document` (not yet initially updated); null on failure.
    ChildFrame* CreateNewFrame(Document* document, ChildFrame* other);
    void InitialUpdateFrame(Frame* frame, Document* document, bool makeVisible = true);

    const std::vector<Document*>& GetDocuments() const { return m_documentList; }
    // Core use: the template owns its documents until they close.
    Document* AddDocument(std::unique_ptr<Document> document);
    std::unique_ptr<Document> RemoveDocument(Document* document);

private:
    UINT m_resourceId;
    DocClass m_docClass;
    FrameClass m_frameClass;
    ViewClass m_viewClass;
    std::string m_docString;
    std::vector<std::unique_ptr<Document>> m_documents;
    std::vector<Document*> m_documentList;
};

class DocManager {
public:
    DocManager();
    ~DocManager();

    void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    const std::vector<DocTemplate*>& GetTemplates() const { return m_templateList; }

    // Opens `path` through the first template that claims it (best confidence, first in order on
    // a tie). A path already open (compared after making both absolute and clean) is not opened
    // again: that document's first frame is shown and activated. Answers the document, or null.
    Document* OpenDocumentFile(const std::string& path);
    // A new document through the one template with a file-new name (the first when several
    // offer one; none: null).
    Document* OnFileNew();
    // Closes every document (OnCloseDocument of each).
    void CloseAllDocuments();
    // Every open document, template order.
    std::vector<Document*> GetDocuments() const;

    // "Lesson (*.mav)"-style filters of the templates with a filter name: pairs of name and
    // extension.
    std::vector<std::pair<std::string, std::string>> GetFilters() const;

private:
    std::vector<std::unique_ptr<DocTemplate>> m_templates;
    std::vector<DocTemplate*> m_templateList;
};

// Absolute, lexically normal form of `path` (the comparison key of open documents).
std::string NormalisePath(const std::string& path);

} // namespace fw
