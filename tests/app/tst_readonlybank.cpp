#include "app/programwindows.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QCheckBox>
#include <QFile>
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

// A bank the candidate may read but not write: a read-only file, or a file in a read-only folder
// (where SQLite cannot make its journal). The exam still opens; a tick that cannot be stored is
// said so at once, stays on screen, and the file is left as it was.
class TestReadOnlyBank : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tickThatCannotBeStored_data();
    void tickThatCannotBeStored();
};

void TestReadOnlyBank::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestReadOnlyBank::tickThatCannotBeStored_data()
{
    QTest::addColumn<bool>("folderReadOnly");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestReadOnlyBank::tickThatCannotBeStored()
{
    QFETCH(bool, folderReadOnly);
    ProgramFixture fixture;
    const QString path = fixture.bank().bankPath();
    const QString folder = fixture.bank().dir();
    QVERIFY(QFile::setPermissions(path, folderReadOnly ? QFile::ReadOwner | QFile::WriteOwner : QFile::ReadOwner));
    if (folderReadOnly)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray before = testsupport::fileHash(path);

    shared().examNo = 1;
    QWidget *exam = windows().show(windowname::exam(1));
    QVERIFY2(exam, qPrintable(fixture.seam().shown.join('\n')));
    exam->findChild<QCheckBox *>(QStringLiteral("Check3"))->click();
    exam->findChild<QPushButton *>(QStringLiteral("CmdNextQ"))->click();

    QCOMPARE(fixture.seam().shown.size(), 1);
    QVERIFY2(fixture.seam().shown.first().contains(path), qPrintable(fixture.seam().shown.first()));
    QVERIFY(exam->findChild<QCheckBox *>(QStringLiteral("Check3"))->isChecked());
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("LblRec_Count"))->text(), QStringLiteral("1"));
    QVERIFY(exam->isVisible());
    windows().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
