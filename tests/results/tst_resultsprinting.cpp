#include "app/programwindows.h"
#include "results/printing.h"
#include "resultstestsupport.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace resultstest;
using testsupport::ProgramFixture;

namespace {

// Puts a printer source of a test's own behind the print buttons for as long as it lives.
class ScopedPrinterSource
{
public:
    explicit ScopedPrinterSource(std::function<std::unique_ptr<QPrinter>()> source)
    {
        results::printing::setPrinterSourceForTest(std::move(source));
    }
    ~ScopedPrinterSource() { results::printing::setPrinterSourceForTest({}); }
    Q_DISABLE_COPY_MOVE(ScopedPrinterSource)
};

// Puts PDF files behind the print buttons, one file per press, for as long as it lives.
class PdfPrinters
{
public:
    PdfPrinters()
        : m_source([this] {
              auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
              printer->setOutputFormat(QPrinter::PdfFormat);
              printer->setOutputFileName(m_dir.filePath(QStringLiteral("print-%1.pdf").arg(++m_count)));
              return printer;
          })
    {
    }
    Q_DISABLE_COPY_MOVE(PdfPrinters)

    int count() const { return m_count; }
    QString text(int n) const { return pdfText(m_dir.filePath(QStringLiteral("print-%1.pdf").arg(n))); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
    ScopedPrinterSource m_source;
};

void click(const QString &windowName, const QString &name)
{
    QPushButton *b = control<QPushButton>(windowName, name);
    QVERIFY2(b, qPrintable(name));
    b->click();
}

void openScoreSheet(ProgramFixture &fixture, int exam, int wrong, const QString &name = QStringLiteral("Grace Hopper"))
{
    shared().examNo = exam;
    shared().candName = name;
    makeWrong(fixture.bank().bankPath(), exam, wrong);
    QVERIFY(windows().show(windowname::scoreSheet()));
}

} // namespace

class TestResultsPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scoreSheetPrintsTheReportOnScreen();
    void scoreSheetPrintsTheWholeName();
    void questionPrintsWhatIsOnScreen();
    void printerMissingOrFailing_data();
    void printerMissingOrFailing();
};

void TestResultsPrinting::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestResultsPrinting::scoreSheetPrintsTheReportOnScreen()
{
    if (!hasPdfToText())
        QSKIP("pdftotext (poppler-utils) is not installed, so printed pages cannot be read back");
    ProgramFixture fixture;
    PdfPrinters printers;
    openScoreSheet(fixture, 3, 18);

    click(windowname::scoreSheet(), QStringLiteral("cmdPrint"));
    click(windowname::scoreSheet(), QStringLiteral("cmdPrint"));
    QCOMPARE(printers.count(), 2);

    const QString page = printers.text(1);
    const QString date = labelText(windowname::scoreSheet(), QStringLiteral("lblExamDate"));
    const QString time = labelText(windowname::scoreSheet(), QStringLiteral("lblExamTime"));
    for (const QString &expected :
         {QStringLiteral("Examination Score Report"), QStringLiteral("Grace Hopper"), date, time,
          QStringLiteral("Windows 2000 Professional Exam"), QStringLiteral("700/1000"), QStringLiteral("689/1000"),
          QStringLiteral("Sorry, Please try again!")})
        QVERIFY2(page.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + page));
    QVERIFY2(lineWith(page, QStringLiteral("Your Score:")).contains(QStringLiteral("689/1000")), qPrintable(page));
    QVERIFY2(lineWith(page, QStringLiteral("Pass Score:")).contains(QStringLiteral("700/1000")), qPrintable(page));

    // Printing computes nothing and moves nothing.
    QCOMPARE(printers.text(2), page);
    QCOMPARE(labelText(windowname::scoreSheet(), QStringLiteral("lblScoreObtained")), QStringLiteral("689/1000"));
    QVERIFY(windows().isVisible(windowname::scoreSheet()));
    QVERIFY(fixture.seam().shown.isEmpty());
}

void TestResultsPrinting::scoreSheetPrintsTheWholeName()
{
    if (!hasPdfToText())
        QSKIP("pdftotext (poppler-utils) is not installed, so printed pages cannot be read back");
    // Too long for its box on screen, where it is cut short; paper has the room.
    const QString name = QStringLiteral("Alexandra Konstantinopoulou-Smith of Thessaloniki");
    ProgramFixture fixture;
    PdfPrinters printers;
    openScoreSheet(fixture, 1, 3, name);
    QVERIFY(labelText(windowname::scoreSheet(), QStringLiteral("lblCandName")) != name);

    click(windowname::scoreSheet(), QStringLiteral("cmdPrint"));
    const QString page = printers.text(1);
    QVERIFY2(lineWith(page, QStringLiteral("Name")).contains(name), qPrintable(page));
    QVERIFY2(!page.contains(QChar(0x2026)), qPrintable(page));
}

void TestResultsPrinting::questionPrintsWhatIsOnScreen()
{
    if (!hasPdfToText())
        QSKIP("pdftotext (poppler-utils) is not installed, so printed pages cannot be read back");
    ProgramFixture fixture;
    PdfPrinters printers;
    openScoreSheet(fixture, 2, 0);
    setSheetTicks(fixture.bank().bankPath(), 2, 2, QStringLiteral("0000"));
    setSheetTicks(fixture.bank().bankPath(), 2, 5, QStringLiteral("0110")); // key 1100
    click(windowname::scoreSheet(), QStringLiteral("CmdAnswers"));
    const QString form = windowname::answerReview(2);
    click(form, QStringLiteral("cmdNextQ"));
    QCOMPARE(boxText(form, QStringLiteral("Text1")), QStringLiteral("Exam 2 question 5"));
    // A tick clicked on screen is printed as it is shown.
    control<QCheckBox>(form, QStringLiteral("ChkYourChoice1"))->click();

    click(form, QStringLiteral("cmdPrintQ"));
    const QString page = printers.text(1);

    QVERIFY2(page.contains(QStringLiteral("Correct Answers With Explanations")), qPrintable(page));
    QVERIFY2(lineWith(page, QStringLiteral("Exam 2 question 5")).trimmed() == QStringLiteral("Exam 2 question 5"),
             qPrintable(page));
    QVERIFY2(!page.contains(QStringLiteral("Exam 2 question 2")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("Explanation of exam 2 question 5")), qPrintable(page));
    const struct
    {
        const char *answer;
        bool correct;
        bool yours;
    } rows[] = {{"answer 1", true, true}, {"answer 2", true, true}, {"answer 3", false, true}, {"answer 4", false, false}};
    for (const auto &row : rows) {
        const QString line = lineWith(page, QStringLiteral("Exam 2 question 5 ") + QString::fromLatin1(row.answer));
        QVERIFY2(!line.isEmpty(), qPrintable(QString::fromLatin1(row.answer) + QStringLiteral(" not in:\n") + page));
        QVERIFY2(line.contains(QStringLiteral("Correct")) == row.correct, qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("Your choice")) == row.yours, qPrintable(line));
    }

    click(form, QStringLiteral("cmdPrintQ"));
    QCOMPARE(printers.text(2), page);
    QVERIFY(windows().isVisible(form));
    QVERIFY(fixture.seam().shown.isEmpty());
}

// No printer set up: each print button says so. A printer that is there but cannot print is
// ignored. Either way nothing is printed and the windows stay usable.
void TestResultsPrinting::printerMissingOrFailing_data()
{
    QTest::addColumn<bool>("printerExists");
    QTest::newRow("no default printer") << false;
    QTest::newRow("printer that cannot print") << true;
}

void TestResultsPrinting::printerMissingOrFailing()
{
    QFETCH(bool, printerExists);
    ProgramFixture fixture;
    QTemporaryDir dir;
    const QString unwritable = dir.filePath(QStringLiteral("no-such-folder/print.pdf"));
    int asked = 0;
    ScopedPrinterSource source([&]() -> std::unique_ptr<QPrinter> {
        ++asked;
        if (!printerExists)
            return nullptr;
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(unwritable);
        return printer;
    });

    openScoreSheet(fixture, 1, 2);
    click(windowname::scoreSheet(), QStringLiteral("cmdPrint"));
    QVERIFY(windows().isVisible(windowname::scoreSheet()));
    click(windowname::scoreSheet(), QStringLiteral("CmdAnswers"));
    click(windowname::answerReview(1), QStringLiteral("cmdPrintQ"));

    QCOMPARE(asked, 2);
    QVERIFY(!QFileInfo::exists(unwritable));
    const QString told = QStringLiteral("Tollvane: No printer is set up on this computer, so nothing was printed. "
                                        "Set up a printer, then print again.");
    const QStringList expected = printerExists ? QStringList() : QStringList{told, told};
    QCOMPARE(fixture.seam().shown, expected);
    // Still usable: the next question comes up.
    QVERIFY(windows().isVisible(windowname::answerReview(1)));
    click(windowname::answerReview(1), QStringLiteral("cmdNextQ"));
    QCOMPARE(boxText(windowname::answerReview(1), QStringLiteral("Text1")), QStringLiteral("Exam 1 question 2"));
}

QTEST_MAIN(TestResultsPrinting)
#include "tst_resultsprinting.moc"
