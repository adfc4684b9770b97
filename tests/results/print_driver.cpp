// Presses Print on a real score sheet, with the system's default printer: the CUPS test runs it
// against a PDF queue and reads back what came out. It prints the score it showed, or why it
// could not print, and exits with 0 only when the sheet was printed.

#include "app/programwindows.h"
#include "resultstestsupport.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QApplication>
#include <QPrinterInfo>
#include <QPushButton>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    appinfo::initApplicationIdentity();
    registerProgramWindows();
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Cups Candidate");

    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull()) {
        std::fprintf(stderr, "no default printer\n");
        return 2;
    }
    std::fprintf(stderr, "default printer: %s\n", qPrintable(printer.printerName()));

    int status = 0;
    {
        testsupport::ProgramFixture fixture;
        shared().examNo = 1;
        shared().candName = name;
        resultstest::makeWrong(fixture.bank().bankPath(), 1, 1);
        if (!windows().show(windowname::scoreSheet())) {
            std::fprintf(stderr, "the score sheet did not open\n");
            return 3;
        }
        auto *print = resultstest::control<QPushButton>(windowname::scoreSheet(), QStringLiteral("cmdPrint"));
        if (!print) {
            std::fprintf(stderr, "the score sheet has no Print button\n");
            return 3;
        }
        print->click();
        std::printf("%s\n", qPrintable(resultstest::labelText(windowname::scoreSheet(), QStringLiteral("lblScoreObtained"))));
        if (!fixture.seam().shown.isEmpty()) {
            std::fprintf(stderr, "a message was shown: %s\n", qPrintable(fixture.seam().shown.join(QLatin1Char('\n'))));
            status = 4;
        }
    }
    return status;
}
