// Every window on a small screen (1920 x 1080 at 200 %, so 960 x 540 logical pixels) and on a
// large one. On the small screen every control of a design can be brought into view, and the
// buttons a candidate needs come into view as the keyboard reaches them and work; on a screen
// that holds the design nothing scrolls and every control stands at its design place.
//
// The test runs twice (see CMakeLists.txt): the small-screen functions on an offscreen screen
// configured by smallscreen.json, the large-screen one on one configured by largescreen.json.

#include "app/programwindows.h"
#include "shell/appinfo.h"
#include "shell/exhibitviewer.h"
#include "shell/scrolleddesign.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

using testsupport::ProgramFixture;

namespace {

const QString kOpener = windowname::exam(1);

// Opens a window the way the program gets there: the exam number it needs set first, an exhibit
// viewer over the first exam window.
QWidget *open(const QString &name, int examNo)
{
    shared().examNo = examNo;
    shared().candName = QStringLiteral("Small Screen");
    if (name != windowname::exhibitViewer())
        return windows().show(name);
    QWidget *exam = windows().show(kOpener);
    shared().curDiagram = QStringLiteral("exhibit-1-3.png");
    return exam && shell::openExhibit(exam) ? windows().loaded(name) : nullptr;
}

// Every window of the program that has controls, with the exam number it is opened with.
void addWindows()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("examNo");
    QTest::newRow("test information") << windowname::testInformation() << 1;
    for (int exam = 1; exam <= 3; ++exam)
        QTest::addRow("exam %d", exam) << windowname::exam(exam) << exam;
    QTest::newRow("exhibit viewer") << windowname::exhibitViewer() << 1;
    QTest::newRow("score sheet") << windowname::scoreSheet() << 2;
    for (int exam = 1; exam <= 3; ++exam)
        QTest::addRow("answer review %d", exam) << windowname::answerReview(exam) << exam;
    QTest::newRow("review") << windowname::review(2) << 22;
    for (int page = 1; page <= 4; ++page)
        QTest::addRow("information page %d", page) << windowname::infoPage(page) << 0;
}

// The controls of a window's design: its named widgets, without the toolkit's own parts.
QList<QWidget *> designControls(QWidget *window)
{
    QList<QWidget *> controls;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *widget : all) {
        const QString name = widget->objectName();
        // The screen reader's notice is a zero-size widget outside the design.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && widget != form::designArea(window)
            && name != QLatin1String("screenReaderNotice") && !widget->isWindow() && widget->isVisibleTo(window))
            controls << widget;
    }
    return controls;
}

// The part of a widget that is on screen, in its own coordinates: what its parents and the
// screen's available area leave of it.
QRect shownPart(const QWidget *widget)
{
    QRect part = widget->rect();
    const QWidget *up = widget;
    for (; !up->isWindow(); up = up->parentWidget())
        part = part.translated(up->pos()) & up->parentWidget()->rect();
    const QPoint windowOrigin = up->mapToGlobal(QPoint(0, 0));
    part = part.translated(windowOrigin) & up->screen()->availableGeometry();
    return part.translated(-widget->mapToGlobal(QPoint(0, 0)));
}

bool wholeInView(const QWidget *widget)
{
    return shownPart(widget) == widget->rect();
}

// Scrolls, as a user would with the scroll bars, until the control's top-left corner is at the
// top-left of what the outermost scroll area around it shows (or as near as the bars go).
void scrollTo(QWidget *control)
{
    QScrollArea *outer = nullptr;
    for (QWidget *up = control->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up))
            outer = area;
    if (!outer)
        return;
    const QPoint place = control->mapTo(outer->widget(), QPoint(0, 0));
    outer->horizontalScrollBar()->setValue(place.x());
    outer->verticalScrollBar()->setValue(place.y());
}

// Tab from wherever the focus is until it reaches the target; whether it did.
bool tabTo(QWidget *window, QWidget *target)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    for (int step = 0; step < 60 && QApplication::focusWidget() != target; ++step) {
        QWidget *from = QApplication::focusWidget();
        QTest::keyClick(from ? from : window, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

QString counter(const QString &window)
{
    auto *label = windows().loaded(window)->findChild<QLabel *>(QStringLiteral("LblRec_Count"));
    return label ? label->text() : QString();
}

// What pressing the reached control must do; Nothing for a box that is only to be read.
enum class Effect { ShowsNotice, NextQuestion, PreviousQuestion, LeadsBack, Nothing, EndsProgram };

} // namespace

class TestSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // On the small screen.
    void everyControlComesIntoView_data() { addWindows(); }
    void everyControlComesIntoView();
    void keyboardReachesWhatIsNeeded_data();
    void keyboardReachesWhatIsNeeded();

    // On a screen that holds every design.
    void designUnchangedOnALargeScreen_data() { addWindows(); }
    void designUnchangedOnALargeScreen();
};

void TestSmallScreen::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestSmallScreen::cleanup()
{
    windows().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestSmallScreen::everyControlComesIntoView()
{
    QFETCH(QString, window);
    QFETCH(int, examNo);
    QCOMPARE(QApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 960, 540));
    ProgramFixture fixture;
    QWidget *shown = open(window, examNo);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    // The window itself lies within the screen, frame and all.
    QVERIFY2(shown->screen()->availableGeometry().contains(shown->frameGeometry()),
             qPrintable(QStringLiteral("%1 stands at %2, %3, %4 x %5").arg(window)
                            .arg(shown->frameGeometry().x()).arg(shown->frameGeometry().y())
                            .arg(shown->frameGeometry().width()).arg(shown->frameGeometry().height())));
    const QList<QWidget *> controls = designControls(shown);
    QVERIFY(controls.size() >= 2);
    for (QWidget *control : controls) {
        scrollTo(control);
        const QRect part = shownPart(control);
        QVERIFY2(part == control->rect(),
                 qPrintable(QStringLiteral("%1 shows %2 x %3 of %4 x %5").arg(control->objectName())
                                .arg(part.width()).arg(part.height())
                                .arg(control->width()).arg(control->height())));
    }
}

void TestSmallScreen::keyboardReachesWhatIsNeeded_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("examNo");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("effect");
    QTest::newRow("test information, Next") << windowname::testInformation() << 1 << "Command1"
                                            << int(Effect::ShowsNotice);
    QTest::newRow("exam, Next Question") << windowname::exam(1) << 1 << "CmdNextQ" << int(Effect::NextQuestion);
    QTest::newRow("exam, Previous Question") << windowname::exam(3) << 3 << "cmdPrevQ"
                                             << int(Effect::PreviousQuestion);
    QTest::newRow("exhibit viewer, Return") << windowname::exhibitViewer() << 1 << "Command1"
                                            << int(Effect::LeadsBack);
    QTest::newRow("answer review, explanation") << windowname::answerReview(2) << 2 << "Text6"
                                                << int(Effect::Nothing);
    QTest::newRow("score sheet, Exit") << windowname::scoreSheet() << 1 << "CmdExit" << int(Effect::EndsProgram);
    QTest::newRow("certification, Return") << windowname::infoPage(2) << 0 << "Command1"
                                           << int(Effect::LeadsBack);
}

void TestSmallScreen::keyboardReachesWhatIsNeeded()
{
    QFETCH(QString, window);
    QFETCH(int, examNo);
    QFETCH(QString, control);
    QFETCH(int, effect);
    ProgramFixture fixture;
    windows().show(windowname::mainWindow());
    QWidget *shown = open(window, examNo);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    auto *target = shown->findChild<QWidget *>(control);
    QVERIFY(target);
    if (Effect(effect) == Effect::PreviousQuestion) {
        shown->findChild<QPushButton *>(QStringLiteral("CmdNextQ"))->click();
        QCOMPARE(counter(window), QStringLiteral("2"));
    }

    QVERIFY2(tabTo(shown, target), qPrintable(control + QStringLiteral(" is not reached by Tab")));
    QVERIFY2(wholeInView(target), qPrintable(control + QStringLiteral(" has the focus out of view")));
    if (Effect(effect) != Effect::Nothing)
        QTest::keyClick(target, Qt::Key_Space);
    switch (Effect(effect)) {
    case Effect::ShowsNotice:
        QVERIFY(windows().isVisible(windowname::notice()));
        break;
    case Effect::NextQuestion:
        QCOMPARE(counter(window), QStringLiteral("2"));
        break;
    case Effect::PreviousQuestion:
        QCOMPARE(counter(window), QStringLiteral("1"));
        break;
    case Effect::LeadsBack:
        QVERIFY(!shown->isVisible());
        QVERIFY(windows().isVisible(window == windowname::exhibitViewer() ? kOpener : windowname::mainWindow()));
        break;
    case Effect::Nothing: {
        auto *box = qobject_cast<QTextEdit *>(target);
        QVERIFY(box && !box->toPlainText().isEmpty());
        break;
    }
    case Effect::EndsProgram:
        QCOMPARE(fixture.programEnds(), 1);
        break;
    }
}

void TestSmallScreen::designUnchangedOnALargeScreen()
{
    QFETCH(QString, window);
    QFETCH(int, examNo);
    ProgramFixture fixture;
    QWidget *shown = open(window, examNo);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    // No scroll bar, and every control where the design puts it in the window (the controls
    // inside a frame are placed within the frame).
    QScrollArea *area = form::designArea(shown);
    if (area) {
        QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
        QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
    }
    QWidget *canvas = area ? area->widget() : shown;
    for (QWidget *control : designControls(shown)) {
        QVERIFY2(wholeInView(control), qPrintable(control->objectName()));
        if (control->parentWidget() == canvas)
            QCOMPARE(control->mapTo(shown, QPoint(0, 0)), control->pos());
    }
    if (window == windowname::testInformation())
        QCOMPARE(shown->geometry(), QRect(188, 63, 492, 522));
}

QTEST_MAIN(TestSmallScreen)
#include "tst_smallscreen.moc"
