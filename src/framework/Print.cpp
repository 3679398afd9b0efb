/*
 * Prints a view by drawing each page into one reused bitmap at screen resolution and stretching
 * that bitmap over the printer's page. PrintView does the work; the PDF and dialog entry points
 * only prepare a QPrinter and pass it on. The view's begin and end calls are paired: once
 * OnBeginPrinting has run, OnEndPrinting runs too, even when a page fails.
 */
#include "framework/Print.h"

#include "framework/App.h"
#include "framework/ComboBox.h"
#include "framework/Frame.h"
#include "framework/QtBackend.h"
#include "framework/View.h"

#include <QMainWindow>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace fw {

namespace {
constexpr int kSurfaceDpi = 96;
}

bool PrintView(View& view, QPrinter& printer) {
    PrintInfo info;
    if (!view.OnPreparePrinting(info) || info.maxPage < info.minPage)
        return false;
    // Inches times 96 give pixels: a paint area of 8 by 10.5 inches becomes 768 by 1008.
    const QRectF pageInches = printer.pageLayout().paintRect(QPageLayout::Inch);
    const int width = std::max(1, static_cast<int>(pageInches.width() * kSurfaceDpi));
    const int height = std::max(1, static_cast<int>(pageInches.height() * kSurfaceDpi));
    auto surface = gdi::CreateBitmap(width, height, 32);
    if (!surface)
        return false;
    gdi::DeviceContext dc(*surface);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    view.OnBeginPrinting(dc, info);
    const QRect target = painter.viewport();
    bool ok = true;
    for (int page = info.minPage; page <= info.maxPage && info.continuePrinting; ++page) {
        // Starting the painter already opened the first page, so newPage is needed only from the
        // second on.
        if (page > info.minPage && !printer.newPage()) {
            ok = false;
            break;
        }
        info.curPage = page;
        info.rectDraw = {0, 0, width, height};
        // The bitmap still holds the previous page, so it is cleared first.
        if (auto white = gdi::CreateSolidBrush(gdi::RGB(255, 255, 255)))
            dc.FillRect(info.rectDraw, white.get());
        dc.SelectClipRect(std::nullopt);
        view.OnPrint(dc, info);
        painter.drawImage(target, ToQImage(*surface));
    }
    view.OnEndPrinting(dc, info);
    painter.end();
    return ok;
}

bool PrintViewToPdf(View& view, const std::string& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    return PrintView(view, printer);
}

bool FilePrint(View& view) {
    QPrinter printer(QPrinter::HighResolution);
    QWidget* parent = nullptr;
    if (MainFrame* main = GetMainWnd())
        parent = QtFrameWindow(*main);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return PrintView(view, printer);
}

} // namespace fw
