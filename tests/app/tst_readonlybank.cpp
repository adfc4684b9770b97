#include "app/programwindows.h"
#include "exam/examclock.h"
#include "exam/examwindow.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>
#include <unistd.h>

using testsupport::ProgramFixture;

namespace {

// Takes the write permission from the bank, or from its folder, for as long as it lives; then
// checks that the bank is as it was.
class ReadOnlyBank
{
public:
    ReadOnlyBank(ProgramFixture &fixture, bool folderReadOnly)
        : m_path(fixture.bank().bankPath()), m_folder(fixture.bank().dir()), m_before(testsupport::fileHash(m_path))
    {
        QFile::setPermissions(m_path, folderReadOnly ? QFile::ReadOwner | QFile::WriteOwner : QFile::ReadOwner);
        if (folderReadOnly)
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~ReadOnlyBank() { QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    Q_DISABLE_COPY_MOVE(ReadOnlyBank)

    QString path() const { return m_path; }
    bool writable() const { return QFileInfo(m_path).isWritable() && QFileInfo(m_folder).isWritable(); }
    bool unchanged() const { return testsupport::fileHash(m_path) == m_before; }

private:
    QString m_path;
    QString m_folder;
    QByteArray m_before;
};

void press(const QString &window, const QString &button)
{
    QWidget *shown = windows().loaded(window);
    auto *widget = shown ? shown->findChild<QPushButton *>(button) : nullptr;
    QVERIFY2(widget, qPrintable(window + QLatin1Char('.') + button));
    QTest::mouseClick(widget, Qt::LeftButton);
}

enum class Change { FolderMadeReadOnly, FileReplaced };
enum class WayOut { EndExam, CloseBox, TimeUp };

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(WayOut)

// A bank the candidate may read but not write: a read-only file, or a file in a read-only folder
// (where SQLite cannot make its journal). The exam finds out before its clock starts and does not
// start. A bank that becomes unwritable while the exam runs (its folder made read-only, or the file
// replaced) never traps the candidate: End Exam, the close box and the clock each lead out, every
// message says what happened, and Exit says nothing of answers it had no need to clear.
class TestReadOnlyBank : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void examDoesNotStart_data();
    void examDoesNotStart();
    void unwritableDuringTheExam_data();
    void unwritableDuringTheExam();
};

void TestReadOnlyBank::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestReadOnlyBank::examDoesNotStart_data()
{
    QTest::addColumn<bool>("folderReadOnly");
    QTest::addColumn<QString>("told");
    QTest::newRow("read-only file") << false << "the file is read-only.";
    QTest::newRow("read-only folder") << true << "the folder it is in is read-only";
}

void TestReadOnlyBank::examDoesNotStart()
{
    QFETCH(bool, folderReadOnly);
    QFETCH(QString, told);
    ProgramFixture fixture;
    const ReadOnlyBank bank(fixture, folderReadOnly);
    QVERIFY(!bank.writable());

    QVERIFY(windows().show(windowname::mainWindow()));
    windows().loaded(windowname::mainWindow())->findChild<QAction *>(QStringLiteral("mnuExamsub1"))->trigger();
    press(windowname::testInformation(), QStringLiteral("Command1"));
    press(windowname::notice(), QStringLiteral("OKButton"));

    QVERIFY(!windows().isLoaded(windowname::exam(1)));
    QCOMPARE(fixture.seam().shown.size(), 2); // the name prompt, then why the exam cannot start
    const QString message = fixture.seam().shown.last();
    QVERIFY2(message.startsWith(QLatin1String("Tollvane: Exam #1 cannot start.")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Your answers cannot be stored in the question bank '%1'").arg(bank.path())),
             qPrintable(message));
    QVERIFY2(message.contains(told), qPrintable(message));
    QVERIFY(!shared().recCount.has_value()); // no clock, no counter
    QCOMPARE(testsupport::visibleWindowNames(), (QStringList{windowname::notice(), windowname::mainWindow()}));
    windows().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(bank.unchanged());
}

void TestReadOnlyBank::unwritableDuringTheExam_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<WayOut>("way");
    QTest::addColumn<QString>("told");
    const QString readOnly = QStringLiteral("the folder it is in is read-only");
    const QString replaced = QStringLiteral("the file was replaced");
    QTest::newRow("folder read-only, End Exam") << Change::FolderMadeReadOnly << WayOut::EndExam << readOnly;
    QTest::newRow("folder read-only, close box") << Change::FolderMadeReadOnly << WayOut::CloseBox << readOnly;
    QTest::newRow("folder read-only, time up") << Change::FolderMadeReadOnly << WayOut::TimeUp << readOnly;
    QTest::newRow("replaced, End Exam") << Change::FileReplaced << WayOut::EndExam << replaced;
    QTest::newRow("replaced, close box") << Change::FileReplaced << WayOut::CloseBox << replaced;
    QTest::newRow("replaced, time up") << Change::FileReplaced << WayOut::TimeUp << replaced;
}

void TestReadOnlyBank::unwritableDuringTheExam()
{
    QFETCH(Change, change);
    QFETCH(WayOut, way);
    QFETCH(QString, told);
    ProgramFixture fixture;
    const QString path = fixture.bank().bankPath();
    shared().examNo = 1;
    auto *exam = qobject_cast<exam::ExamWindow *>(windows().show(windowname::exam(1)));
    QVERIFY2(exam, qPrintable(fixture.seam().shown.join('\n')));
    exam->findChild<QCheckBox *>(QStringLiteral("Check1"))->click(); // the right answer to question 1

    std::optional<ReadOnlyBank> readOnly;
    if (change == Change::FolderMadeReadOnly) {
        // The file keeps its write permission; the journal a write needs cannot be made beside it.
        readOnly.emplace(fixture, true);
    } else {
        const QString copy = fixture.bank().filePath(QStringLiteral("Varnock.new"));
        QVERIFY(QFile::copy(path, copy));
        QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
    }
    const QByteArray before = testsupport::fileHash(path);

    // Leaving the question cannot store its tick: said, with the reason, and the question stays.
    exam->findChild<QPushButton *>(QStringLiteral("CmdNextQ"))->click();
    QCOMPARE(fixture.seam().shown.size(), 1);
    QVERIFY2(fixture.seam().shown.last().contains(told), qPrintable(fixture.seam().shown.last()));
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("LblRec_Count"))->text(), QStringLiteral("1"));
    QVERIFY(exam->findChild<QCheckBox *>(QStringLiteral("Check1"))->isChecked());

    switch (way) {
    case WayOut::EndExam:
        fixture.seam().questionAnswers.push_back(prompts::Answer::Yes);
        exam->findChild<QPushButton *>(QStringLiteral("cmdEndExam"))->click();
        QVERIFY(fixture.seam().shown.last().contains(QLatin1String("End the exam all the same?")));
        break;
    case WayOut::CloseBox:
        fixture.seam().questionAnswers.push_back(prompts::Answer::Yes);
        exam->close();
        QCOMPARE(fixture.seam().shown.at(1), QStringLiteral("Tollvane: Do you really want to Quit?"));
        QVERIFY(fixture.seam().shown.last().contains(QLatin1String("The program ends now.")));
        break;
    case WayOut::TimeUp:
        while (!exam->clock()->timeIsUp())
            exam->clock()->tick();
        QVERIFY(fixture.seam().shown.last().contains(QLatin1String("The time is up, so the exam ends now.")));
        break;
    }
    QVERIFY2(fixture.seam().shown.last().contains(told), qPrintable(fixture.seam().shown.last()));
    const qsizetype messages = fixture.seam().shown.size();

    if (way == WayOut::CloseBox) {
        QCOMPARE(fixture.programEnds(), 1);
    } else {
        // The score counts what the bank holds: nothing ticked, every question wrong. Exit then
        // finds no answer to clear, and says nothing of clearing.
        QVERIFY(!exam->isVisible());
        QWidget *sheet = windows().loaded(windowname::scoreSheet());
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("lblScoreObtained"))->text(), QStringLiteral("0/1000"));
        press(windowname::scoreSheet(), QStringLiteral("CmdExit"));
        QCOMPARE(fixture.programEnds(), 1);
    }
    QCOMPARE(fixture.seam().shown.size(), messages);
    QCOMPARE(testsupport::ticks(path, QStringLiteral("IIS_Exam1"), 1), QStringLiteral("0000"));
    if (change == Change::FolderMadeReadOnly)
        QCOMPARE(testsupport::fileHash(path), before);
}

int main(int argc, char *argv[])
{
    // File modes do not bind root; run the cases as an unprivileged user.
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            std::puts("SKIP: running as root and setpriv is not installed, so file modes cannot be tested");
            return 77;
        }
        QByteArray program = QFile::encodeName(QFile::decodeName(argv[0]));
        std::vector<char *> args = {const_cast<char *>("setpriv"), const_cast<char *>("--reuid=65534"),
                                    const_cast<char *>("--regid=65534"), const_cast<char *>("--clear-groups"),
                                    program.data()};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        qputenv("HOME", "/tmp");
        qputenv("XDG_RUNTIME_DIR", "");
        execv(QFile::encodeName(setpriv).constData(), args.data());
        std::printf("SKIP: cannot run as an unprivileged user (%s)\n", std::strerror(errno));
        return 77;
    }
    QApplication application(argc, argv);
    TestReadOnlyBank test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readonlybank.moc"
