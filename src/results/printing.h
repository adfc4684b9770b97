#pragma once

#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

// Printing of the results windows: a window lays out what it shows as a small text report and
// prints it on the system's default printer, without a dialog. With no printer set up the user
// is told so; a printer that is there but fails is ignored: the candidate can press the button
// again.
namespace results::printing {

// The printer the print buttons print on: the system's default printer, or none.
std::unique_ptr<QPrinter> defaultPrinter();
// The default printer for a print button of the window; with none set up, says so and gives none.
std::unique_ptr<QPrinter> printerFor(QWidget *window);
// Puts another printer behind the print buttons (a PDF file, or none); empty restores the
// system's default printer.
void setPrinterSourceForTest(std::function<std::unique_ptr<QPrinter>()> source);

// Prints an HTML report on the printer, over as many pages as it needs. False when the printer
// could not be used.
bool printReport(const QString &html, QPrinter &printer);

// Text from the screen, made safe for the report's HTML; line breaks are kept.
QString html(const QString &text);

} // namespace results::printing
