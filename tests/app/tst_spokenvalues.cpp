// What a sighted user reads in a window, a screen reader must be able to read too: a label given
// an accessible name of its own no longer offers its text under that name (the counter and the
// clocks are read as the number and time they show); a picture needs words of its own.
#include "app/programwindows.h"
#include "exam/examclock.h"
#include "exam/examwindow.h"
#include "review/reviewwindow.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

using testsupport::ProgramFixture;

namespace {

QString spokenOf(QWidget *widget)
{
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(widget);
    if (!spoken)
        return {};
    return spoken->text(QAccessible::Name) + QLatin1Char('\n') + spoken->text(QAccessible::Description);
}

// The text a label shows, as a reader sees it: without markup, and without the ellipsis of a
// text cut short (the whole of it is then in the tooltip, which is read as the description).
QString shownText(const QLabel *label)
{
    QString text = label->textFormat() == Qt::PlainText ? label->text()
                                                       : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    text = text.simplified();
    if (text.endsWith(QChar(0x2026)))
        text.chop(1);
    return text;
}

void pressIn(QWidget *window, const QString &button)
{
    auto *widget = window ? window->findChild<QPushButton *>(button) : nullptr;
    QVERIFY2(widget, qPrintable(button));
    widget->click();
}

// Opens the window as the program does, one second into its clock where it has one.
QWidget *open(const QString &name)
{
    SharedState &state = shared();
    state.examNo = 1;
    state.candName = QStringLiteral("Alexandra Konstantinopoulou-Smith of Thessaloniki and Skopelos");
    if (name == windowname::exhibitViewer()) {
        QWidget *exam = open(windowname::exam(1));
        pressIn(exam, QStringLiteral("CmdNextQ"));
        pressIn(exam, QStringLiteral("CmdNextQ")); // question 3 has an exhibit
        pressIn(exam, QStringLiteral("Picture1"));
        return windows().loaded(name);
    }
    if (name == windowname::review(1))
        state.examNo = 11;
    QWidget *window = windows().show(name);
    if (auto *exam = qobject_cast<exam::ExamWindow *>(window))
        exam->clock()->tick();
    if (auto *review = qobject_cast<review::ReviewWindow *>(window))
        review->tick();
    return window;
}

} // namespace

class TestSpokenValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyLabelCanBeRead_data();
    void everyLabelCanBeRead();
};

void TestSpokenValues::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestSpokenValues::everyLabelCanBeRead_data()
{
    QTest::addColumn<QString>("window");
    const QStringList names = {windowname::mainWindow(),  windowname::testInformation(), windowname::notice(),
                               windowname::exam(1),       windowname::exhibitViewer(),   windowname::scoreSheet(),
                               windowname::answerReview(1), windowname::review(1),       windowname::infoPage(1),
                               windowname::infoPage(2),   windowname::infoPage(3),       windowname::infoPage(4)};
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestSpokenValues::everyLabelCanBeRead()
{
    QFETCH(QString, window);
    ProgramFixture fixture;
    QWidget *shown = open(window);
    QVERIFY2(shown && shown->isVisible(), qPrintable(fixture.seam().shown.join(QLatin1Char('\n'))));

    const auto labels = shown->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (!label->isVisibleTo(shown))
            continue;
        const QString spoken = spokenOf(label);
        if (!label->pixmap().isNull()) {
            QVERIFY2(!spoken.trimmed().isEmpty(), qPrintable(label->objectName() + QStringLiteral(": a picture without words")));
            continue;
        }
        const QString text = shownText(label);
        QVERIFY2(spoken.simplified().contains(text),
                 qPrintable(QStringLiteral("%1 shows \"%2\", a screen reader reads \"%3\"")
                                .arg(label->objectName(), text, spoken)));
    }

    if (window == windowname::exhibitViewer()) {
        QWidget *picture = shown->findChild<QWidget *>(QStringLiteral("Picture1"));
        QVERIFY(picture);
        QVERIFY2(spokenOf(picture).contains(QStringLiteral("exhibit-1-3.png")), qPrintable(spokenOf(picture)));
    }
}

QTEST_MAIN(TestSpokenValues)
#include "tst_spokenvalues.moc"
