#include "results/printing.h"

#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/prompts.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace results::printing {

namespace {
std::function<std::unique_ptr<QPrinter>()> g_source;
} // namespace

std::unique_ptr<QPrinter> defaultPrinter()
{
    if (g_source)
        return g_source();
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

std::unique_ptr<QPrinter> printerFor(QWidget *window)
{
    std::unique_ptr<QPrinter> printer = defaultPrinter();
    // Pressing Print and seeing nothing happen would leave the candidate waiting at a printer.
    if (!printer)
        prompts::showProblem(window, appinfo::title(),
                             QStringLiteral("No printer is set up on this computer, so nothing was printed. "
                                            "Set up a printer, then print again."));
    return printer;
}

void setPrinterSourceForTest(std::function<std::unique_ptr<QPrinter>()> source)
{
    g_source = std::move(source);
}

QString html(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return escaped;
}

bool printReport(const QString &report, QPrinter &printer)
{
    if (!printer.isValid())
        return false;
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("Tollvane"));

    QPainter painter;
    if (!painter.begin(&printer))
        return false;

    // The report is laid out at the printer's resolution, so fonts keep their point sizes.
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&printer);
    document.setDefaultFont(form::font(QStringLiteral("Arial"), 11));
    document.setDocumentMargin(0);
    document.setHtml(report);
    const QSizeF page(printer.width(), printer.height());
    document.setPageSize(page);

    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !printer.newPage())
            return false;
        const QRectF shown(0, i * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -shown.top());
        document.drawContents(&painter, shown);
        painter.restore();
    }
    return painter.end();
}

} // namespace results::printing
