#include "app/programwindows.h"
#include "exam/examclock.h"
#include "exam/examwindow.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <unistd.h>

using testsupport::ProgramFixture;

namespace {

void cases()
{
    QTest::addColumn<bool>("folderReadOnly");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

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

void closeEveryWindow()
{
    windows().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// A bank the candidate may read but not write: a read-only file, or a file in a read-only folder
// (where SQLite cannot make its journal). The exam still opens; a tick that cannot be stored is
// said so at once, stays on screen, and the file is left as it was. When the time is up the exam
// ends all the same, on what the bank holds.
class TestReadOnlyBank : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tickThatCannotBeStored_data() { cases(); }
    void tickThatCannotBeStored();
    void timeUpEndsTheExamAllTheSame_data() { cases(); }
    void timeUpEndsTheExamAllTheSame();
};

void TestReadOnlyBank::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestReadOnlyBank::tickThatCannotBeStored()
{
    QFETCH(bool, folderReadOnly);
    ProgramFixture fixture;
    const ReadOnlyBank bank(fixture, folderReadOnly);
    QVERIFY(!bank.writable());

    shared().examNo = 1;
    QWidget *exam = windows().show(windowname::exam(1));
    QVERIFY2(exam, qPrintable(fixture.seam().shown.join('\n')));
    exam->findChild<QCheckBox *>(QStringLiteral("Check3"))->click();
    exam->findChild<QPushButton *>(QStringLiteral("CmdNextQ"))->click();

    QCOMPARE(fixture.seam().shown.size(), 1);
    QVERIFY2(fixture.seam().shown.first().contains(bank.path()), qPrintable(fixture.seam().shown.first()));
    QVERIFY(exam->findChild<QCheckBox *>(QStringLiteral("Check3"))->isChecked());
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("LblRec_Count"))->text(), QStringLiteral("1"));
    QVERIFY(exam->isVisible());
    closeEveryWindow();
    QVERIFY(bank.unchanged());
}

void TestReadOnlyBank::timeUpEndsTheExamAllTheSame()
{
    QFETCH(bool, folderReadOnly);
    ProgramFixture fixture;
    const ReadOnlyBank bank(fixture, folderReadOnly);

    shared().examNo = 1;
    shared().candName = QStringLiteral("Ada Lovelace");
    auto *exam = qobject_cast<exam::ExamWindow *>(windows().show(windowname::exam(1)));
    QVERIFY2(exam, qPrintable(fixture.seam().shown.join('\n')));
    exam->findChild<QCheckBox *>(QStringLiteral("Check1"))->click(); // the right answer to question 1
    const int limit = exam->clock()->limitSeconds();
    for (int second = 1; second <= limit; ++second)
        exam->clock()->tick();

    // The candidate is told that the tick is lost and that the exam ends; the score sheet then
    // counts what the bank holds: nothing ticked, every question wrong.
    QCOMPARE(fixture.seam().shown.size(), 1);
    const QString told = fixture.seam().shown.first();
    QVERIFY2(told.contains(QLatin1String("could not be stored")) && told.contains(QLatin1String("time is up")),
             qPrintable(told));
    QVERIFY2(!told.contains(QLatin1String("stays on screen")), qPrintable(told));
    QVERIFY(windows().isVisible(windowname::scoreSheet()));
    QVERIFY(!exam->isVisible());
    QVERIFY(!exam->clock()->running());
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("lblClock"))->text(), QStringLiteral("00:00:00"));
    QCOMPARE(windows().loaded(windowname::scoreSheet())->findChild<QLabel *>(QStringLiteral("lblScoreObtained"))->text(),
             QStringLiteral("0/1000"));
    closeEveryWindow();
    QVERIFY(bank.unchanged());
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
