#pragma once

// Printing a view through Qt's print support with the view's own drawing.
//
// Each page is drawn by the view's OnPrint (by default OnDraw) into a gdi bitmap of the page's
// printable area at 96 pixels per inch (so a score prints at the size it has on the screen),
// white at first, and that bitmap is put on the printer's page. The view's OnPreparePrinting
// sets the pages (a refusal prints nothing), OnBeginPrinting and OnEndPrinting surround the
// job. UI thread.

#include "gdi/Types.h"

#include <string>

class QPrinter;

namespace fw {

class View;

struct PrintInfo {
    int minPage = 1;
    int maxPage = 1;
    int curPage = 1;
    gdi::Rect rectDraw;           // the page's drawing area in the page bitmap
    bool continuePrinting = true; // OnPrint may clear it to end the job after this page
    bool preview = false;
};

// Prints `view` on `printer`. False when the view refused, a page could not be made or the
// printer could not start.
bool PrintView(View& view, QPrinter& printer);
// Prints `view` into a PDF file.
bool PrintViewToPdf(View& view, const std::string& path);
// The framework's print command: the print dialog over the main window, then PrintView.
bool FilePrint(View& view);

} // namespace fw
