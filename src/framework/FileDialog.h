#pragma once

// The open-file dialog and dropped files.
//
// The open-file dialog offers the templates' filters ("Mavon Lesson (*.mav)") and "All Files
// (*.*)", starts in the current folder and, when the user chose a file, makes that file's folder
// the current folder. Files dropped on the main window open through the application's document
// opening, each beside the documents already open. UI thread.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QUrl;
class QWidget;

namespace fw {

class App;
class MainFrame;

// A filter: its shown name and its extension (".mav"), as DocManager::GetFilters gives them.
using FileFilter = std::pair<std::string, std::string>;

// The Qt name filters: each template's name (with its pattern added when the name lacks it),
// then "All Files (*.*)", which matches every file.
std::vector<std::string> OpenFileNameFilters(const std::vector<FileFilter>& filters);

// Shows the dialog over `parent` (null: the main window); the chosen path, or none on Cancel.
std::optional<std::string> PromptOpenFileName(const std::vector<FileFilter>& filters,
                                              QWidget* parent = nullptr,
                                              const std::string& title = "Open");

// The framework's File Open command: the dialog with the application's filters, then the
// document opening of the chosen path. Answers whether a document opened.
bool FileOpen(App& app);

// Makes the main window accept dropped files: each local file dropped is given to `open` (by
// default App::OpenDocumentFile of the running application). Answers false without a window.
bool AcceptDroppedFiles(MainFrame& frame, std::function<void(const std::string&)> open = nullptr);

// The path of a local file URL as the file system's bytes, whatever their encoding.
std::string LocalFileBytes(const QUrl& url);

} // namespace fw
