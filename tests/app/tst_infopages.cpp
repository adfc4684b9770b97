#include "app/infopages.h"
#include "app/programwindows.h"
#include "shell/appinfo.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

using testsupport::ProgramFixture;

namespace {

// Chooses an entry of the main window's Help menu, as the user does.
QWidget *chooseHelp(const QString &item, const QString &page)
{
    QWidget *main = windows().show(windowname::mainWindow());
    if (!main)
        return nullptr;
    auto *action = main->findChild<QAction *>(item);
    if (!action)
        return nullptr;
    action->trigger();
    return windows().loaded(page);
}

[[nodiscard]] bool pressReturn(QWidget *page)
{
    auto *button = page->findChild<QPushButton *>(QStringLiteral("Command1"));
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

QTextEdit *textOf(QWidget *page)
{
    auto *text = page->findChild<QTextEdit *>(QStringLiteral("Text1"));
    return text ? text : page->findChild<QTextEdit *>(QStringLiteral("Text2"));
}

} // namespace

// Stands in for the web browser: records the addresses it is asked to open.
class Browser : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestInfoPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_data();
    void pages();
    void quotedPhrases_data();
    void quotedPhrases();
    void aboutThenReturnShowsTheMainWindow();
    void readmeLeavesTheMainWindowBeneath();
    void typedTextStaysOnThePage_data();
    void typedTextStaysOnThePage();
    void lockedTextsRefuseTyping_data();
    void lockedTextsRefuseTyping();
    void closingTheFrameActsLikeReturn();
    void linksOpenTheVendorPages_data();
    void linksOpenTheVendorPages();
};

void TestInfoPages::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestInfoPages::pages_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("returnCaption");
    QTest::newRow("Navigation") << "mnuHelpsubNavigate" << windowname::infoPage(1) << "Navigation" << true << "&Return";
    QTest::newRow("Certification") << "mnuHelpSubCer" << windowname::infoPage(2) << "Certification.." << true << "&Return";
    QTest::newRow("Readme") << "mnuHelpsubReadme" << windowname::infoPage(3) << "Read Me" << false << "Return";
    QTest::newRow("Ordering") << "mnuHelpsubOrdering" << windowname::infoPage(4) << "Ordering" << false << "Return";
}

void TestInfoPages::pages()
{
    QFETCH(QString, item);
    QFETCH(QString, page);
    QFETCH(QString, caption);
    QFETCH(bool, locked);
    QFETCH(QString, returnCaption);
    ProgramFixture fixture;

    QWidget *window = chooseHelp(item, page);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(windows().isVisible(windowname::mainWindow()));
    QCOMPARE(window->windowTitle(), caption);
    QVERIFY(window->windowState() & Qt::WindowMaximized);

    QTextEdit *text = textOf(window);
    QVERIFY(text);
    QCOMPARE(text->isReadOnly(), locked);
    QVERIFY(!text->toPlainText().isEmpty());
    QCOMPARE(text->verticalScrollBar()->value(), 0);

    auto *returnButton = window->findChild<QPushButton *>(QStringLiteral("Command1"));
    QVERIFY(returnButton);
    QCOMPARE(returnButton->text(), returnCaption);
    QCOMPARE(returnButton->font().pointSizeF(), 12.0);
    QVERIFY(returnButton->font().bold());
}

void TestInfoPages::quotedPhrases_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("phrases"); // in the order the page has them

    QTest::newRow("Navigation")
        << "mnuHelpsubNavigate" << windowname::infoPage(1)
        << QStringList{"Reviews:",
                       "File -- View Exams, allows a quick review of all exams.",
                       "Exams:",
                       "count-down timer will be displayed as soon as the exam starts",
                       "The Test software allows you to review the correct answers for questions",
                       "supports printing of selected test questions",
                       "Feed-back:",
                       app::vendor::supportMail()};
    QTest::newRow("Certification")
        << "mnuHelpSubCer" << windowname::infoPage(2)
        << QStringList{"About Certification exams:",
                       "1. Number of questions:",
                       "Each simulated test contains atleast 58 questions. There will be three tests.",
                       "2. Passing Score:",
                       "The Passing Score given in the Tollvane software is indicative only and the actual passing "
                       "score may vary.",
                       "3. When to take simulation tests:",
                       "4. Scope of exam questions:",
                       "The Exam questions are prepared to be fully compliant with stated exam objectives.",
                       "5. While taking the exam:",
                       "PLEASE ANSWER ALL QUESTIONS. THERE ARE NO NEGATIVE MARKS FOR INCORRECT ANSWERS.",
                       "6. Feedback welcome:",
                       app::vendor::supportMail()};
    QTest::newRow("Read Me")
        << "mnuHelpsubReadme" << windowname::infoPage(3)
        << QStringList{app::vendor::webSite(),
                       "Contents",
                       "1. Introduction", "2. Installation", "3. Ordering Information", "4. Technical Support",
                       "5. Distribution License", "6. Legal", "7. Feedback",
                       "1. Introduction",
                       "2. Installation", "2.1 How to Install:", "2.2 How to Uninstall", "Add/Remove Programs",
                       "3. Ordering Information", app::vendor::orderPage(), app::vendor::salesMail(),
                       "4. Technical Support", app::vendor::supportMail(),
                       "5. Distribution License",
                       "6. Legal", "\"AS IS\"",
                       "7. Feedback", "Bug reports, criticism, and comments are very welcome.",
                       app::vendor::supportMail(),
                       "____", "Windows", "Microsoft"};
    QTest::newRow("Ordering")
        << "mnuHelpsubOrdering" << windowname::infoPage(4)
        << QStringList{"Ordering:", "1. ", "credit card", "2. ", "phone or fax", app::vendor::orderPage(), "3. ",
                       "check or money order", "USA"};
}

void TestInfoPages::quotedPhrases()
{
    QFETCH(QString, item);
    QFETCH(QString, page);
    QFETCH(QStringList, phrases);
    ProgramFixture fixture;
    QWidget *window = chooseHelp(item, page);
    QVERIFY(window);
    const QString text = textOf(window)->toPlainText();

    qsizetype from = 0;
    for (const QString &phrase : phrases) {
        const qsizetype at = text.indexOf(phrase, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing, or out of order: \"%1\"").arg(phrase)));
        from = at + phrase.size();
    }
}

void TestInfoPages::aboutThenReturnShowsTheMainWindow()
{
    ProgramFixture fixture;
    QWidget *page = chooseHelp(QStringLiteral("mnuHelpsubAbout"), windowname::infoPage(3));
    QVERIFY(page);
    QVERIFY(page->isVisible());
    QVERIFY(!windows().isVisible(windowname::mainWindow()));

    QVERIFY(pressReturn(page));
    QVERIFY(windows().isVisible(windowname::mainWindow()));
    QVERIFY(!page->isVisible());
    QCOMPARE(windows().loaded(windowname::infoPage(3)), page);
}

void TestInfoPages::readmeLeavesTheMainWindowBeneath()
{
    ProgramFixture fixture;
    QWidget *page = chooseHelp(QStringLiteral("mnuHelpsubReadme"), windowname::infoPage(3));
    QVERIFY(page);
    QVERIFY(page->isVisible());
    QVERIFY(windows().isVisible(windowname::mainWindow()));

    QVERIFY(pressReturn(page));
    QVERIFY(!page->isVisible());
    QCOMPARE(windows().loaded(windowname::infoPage(3)), page);
    QVERIFY(windows().isVisible(windowname::mainWindow()));
    QCOMPARE(windows().visibleWindows().size(), 1);
}

void TestInfoPages::typedTextStaysOnThePage_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::newRow("Read Me") << "mnuHelpsubReadme" << windowname::infoPage(3);
    QTest::newRow("Ordering") << "mnuHelpsubOrdering" << windowname::infoPage(4);
}

void TestInfoPages::typedTextStaysOnThePage()
{
    QFETCH(QString, item);
    QFETCH(QString, page);
    ProgramFixture fixture;
    QWidget *window = chooseHelp(item, page);
    QVERIFY(window);
    QTextEdit *text = textOf(window);
    const QString original = text->toPlainText();
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral("My own note"));
    QCOMPARE(text->toPlainText(), original + QStringLiteral("My own note"));
    QScrollBar *scroll = text->verticalScrollBar();
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();

    QVERIFY(pressReturn(window));
    QCOMPARE(chooseHelp(item, page), window);
    QVERIFY(window->isVisible());
    QCOMPARE(text->toPlainText(), original + QStringLiteral("My own note"));
    QCOMPARE(scroll->value(), scrolled);
}

void TestInfoPages::lockedTextsRefuseTyping_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::newRow("Navigation") << "mnuHelpsubNavigate" << windowname::infoPage(1);
    QTest::newRow("Certification") << "mnuHelpSubCer" << windowname::infoPage(2);
}

void TestInfoPages::lockedTextsRefuseTyping()
{
    QFETCH(QString, item);
    QFETCH(QString, page);
    ProgramFixture fixture;
    QWidget *window = chooseHelp(item, page);
    QVERIFY(window);
    QTextEdit *text = textOf(window);
    const QString original = text->toPlainText();

    QTest::keyClicks(text, QStringLiteral("typed"));
    QTest::keyClick(text, Qt::Key_Delete);
    QTest::keyClick(text, Qt::Key_Return);
    text->moveCursor(QTextCursor::End);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(text->toPlainText(), original);
}

void TestInfoPages::closingTheFrameActsLikeReturn()
{
    ProgramFixture fixture;
    QWidget *page = chooseHelp(QStringLiteral("mnuHelpsubAbout"), windowname::infoPage(3));
    QVERIFY(page);
    QVERIFY(!windows().isVisible(windowname::mainWindow()));

    page->close();
    QVERIFY(windows().isVisible(windowname::mainWindow()));
    QVERIFY(!page->isVisible());
    QCOMPARE(windows().loaded(windowname::infoPage(3)), page);
}

void TestInfoPages::linksOpenTheVendorPages_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("target");
    const QString webHelp = QStringLiteral("Click Here for Web help");
    QTest::newRow("Navigation") << "mnuHelpsubNavigate" << windowname::infoPage(1) << "HyperLink1" << webHelp << app::vendor::helpPage();
    QTest::newRow("Certification") << "mnuHelpSubCer" << windowname::infoPage(2) << "HyperLink1" << webHelp << app::vendor::helpPage();
    QTest::newRow("Read Me") << "mnuHelpsubReadme" << windowname::infoPage(3) << "HyperLink1" << webHelp << app::vendor::helpPage();
    QTest::newRow("Ordering: order page")
        << "mnuHelpsubOrdering" << windowname::infoPage(4) << "HyperLink2" << app::vendor::orderPage() << app::vendor::orderPage();
    QTest::newRow("Ordering: web help") << "mnuHelpsubOrdering" << windowname::infoPage(4) << "HyperLink3" << webHelp
                                        << app::vendor::helpPage();
}

void TestInfoPages::linksOpenTheVendorPages()
{
    QFETCH(QString, item);
    QFETCH(QString, page);
    QFETCH(QString, link);
    QFETCH(QString, caption);
    QFETCH(QString, target);
    ProgramFixture fixture;
    QWidget *window = chooseHelp(item, page);
    QVERIFY(window);
    auto *label = window->findChild<QLabel *>(link);
    QVERIFY(label);
    QCOMPARE(label->accessibleName(), caption);
    QVERIFY(label->text().contains(QStringLiteral(">%1</a>").arg(caption.toHtmlEscaped())));

    Browser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    // The caption starts at the label's left edge.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(8, label->height() / 2));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(target)});
    QVERIFY(fixture.seam().shown.isEmpty());
}

QTEST_MAIN(TestInfoPages)
#include "tst_infopages.moc"
