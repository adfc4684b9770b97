#include "bank/settings.h"
#include "launcher/fingerprint.h"
#include "launcher/usercopy.h"
#include "support/testbank.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using launcher::CopyReport;
using launcher::UserCopy;

namespace {

constexpr int kQuestions = 6;

// A package's bundled folder: the bank and the pictures it names.
void writeBundled(const QString &folder, const bank::BankContents &contents)
{
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const bank::Status written =
        bank::writeBank(QDir(folder).filePath(QStringLiteral("Varnock.mdb")), bank::bankPassword(), contents);
    QVERIFY2(written.ok(), qPrintable(written.message()));
    for (const auto &exam : contents.exams)
        for (const bank::Question &q : exam)
            if (!q.diagram.isEmpty())
                testsupport::writePicture(QDir(folder).filePath(q.diagram), 40, 30, Qt::blue);
}

// The next package's bank: question 2 of exam 1 reads otherwise, question 3 is gone, the rest is
// as it was.
bank::BankContents newerContents()
{
    bank::BankContents contents = testsupport::sampleContents(kQuestions);
    auto &exam1 = contents.exams[0];
    exam1[1].answers[2] = QStringLiteral("A corrected answer");
    exam1.erase(exam1.begin() + 2);
    return contents;
}

QByteArray fingerprintOf(const QString &bankPath)
{
    const auto fingerprint = launcher::questionFingerprint(bankPath, bank::bankPassword());
    return fingerprint ? fingerprint.value() : "error: " + fingerprint.message().toUtf8();
}

// The files of a folder that a user would see or a start would keep, with their hashes.
QMap<QString, QByteArray> filesOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, testsupport::fileHash(QDir(folder).filePath(name)));
    return files;
}

// Files in the bundled folder whose copy differs or is missing.
QStringList notCopied(const QString &bundled, const QString &copy)
{
    QStringList names;
    for (const QString &name : QDir(bundled).entryList(QDir::Files))
        if (testsupport::fileHash(QDir(bundled).filePath(name)) != testsupport::fileHash(QDir(copy).filePath(name)))
            names << name;
    return names;
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.partial*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// The desktop launcher's care of the user's copy of the bank: the first copy, made whole or not
// at all; updates that reach a copy still holding the bundled questions, and never one the user
// brought or converted; ticks of an exam under way; a folder that cannot be written.
class TestUserCopy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStartCopiesBankAndPictures();
    void diskFullDuringFirstStartLeavesNoHalfBank();
    void newBundledBankReplacesUnchangedCopy();
    void ticksOfAnUnfinishedExamAreCarriedOver();
    void bankOfTheUsersOwnIsNeverReplaced_data();
    void bankOfTheUsersOwnIsNeverReplaced();
    void copyMadeBeforeFingerprintsIsUpdatedLater();
    void noUpdateWhileTheProgramRunsOnTheCopy();
    void readOnlyHomeIsReported();
    void messageWindowShowsTheText();

private:
    bank::Expected<CopyReport> start() { return UserCopy(bundled(), copy(), bank::bankPassword()).prepare(); }
    QString bundled() const { return m_home->filePath(QStringLiteral("package")); }
    QString copy() const { return m_home->filePath(QStringLiteral("data/tollvane")); }
    QString copied(const QString &name) const { return QDir(copy()).filePath(name); }
    QString copyBank() const { return copied(QStringLiteral("Varnock.mdb")); }
    void firstStart();

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestUserCopy::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    writeBundled(bundled(), testsupport::sampleContents(kQuestions));
}

void TestUserCopy::firstStart()
{
    const auto report = start();
    QVERIFY2(report.ok(), qPrintable(report.message()));
    QCOMPARE(report->action, CopyReport::Action::Copied);
}

void TestUserCopy::firstStartCopiesBankAndPictures()
{
    firstStart();
    QCOMPARE(notCopied(bundled(), copy()), QStringList());
    QVERIFY(QFileInfo(copyBank()).isWritable());
    QVERIFY(leftovers(copy()).isEmpty());

    // The next start finds the copy up to date and leaves it, ticks and all.
    testsupport::exec(copyBank(), QStringLiteral("UPDATE IIS_Exam1 SET correctanswer2 = 1 WHERE ID = 1"));
    const auto before = filesOf(copy());
    const auto report = start();
    QVERIFY2(report.ok(), qPrintable(report.message()));
    QCOMPARE(report->action, CopyReport::Action::Kept);
    QCOMPARE(filesOf(copy()), before);
}

void TestUserCopy::diskFullDuringFirstStartLeavesNoHalfBank()
{
    // What an earlier start cut short left behind: a short picture and a bank under its temporary name.
    QVERIFY(QDir().mkpath(copy()));
    const QString picture = QDir(bundled()).entryList({QStringLiteral("*.png")}).first();
    QFile::copy(QDir(bundled()).filePath(picture), copied(picture));
    QVERIFY(QFile::resize(copied(picture), 10));
    QFile stale(copied(QStringLiteral(".Varnock.mdb.partial")));
    QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("half a bank") > 0);
    stale.close();

    // Every file written may hold less than the bank: the pictures fit, the bank does not.
    const qint64 limit = QFileInfo(QDir(bundled()).filePath(QStringLiteral("Varnock.mdb"))).size() - 1;
    QVERIFY(limit > QFileInfo(QDir(bundled()).filePath(picture)).size());
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto *const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = rlim_t(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failed = start();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!failed.ok());
    QVERIFY2(failed.message().contains(copy()), qPrintable(failed.message()));
    QVERIFY2(failed.message().contains(QLatin1String("disk is full")), qPrintable(failed.message()));
    QVERIFY(!QFile::exists(copyBank()));
    QCOMPARE(leftovers(copy()), QStringList());

    // With room again, the next start makes the whole copy.
    firstStart();
    QCOMPARE(notCopied(bundled(), copy()), QStringList());
    QCOMPARE(leftovers(copy()), QStringList());
}

void TestUserCopy::newBundledBankReplacesUnchangedCopy()
{
    firstStart();
    const QByteArray earlier = testsupport::fileHash(copyBank());
    writeBundled(bundled(), newerContents());
    testsupport::writePicture(QDir(bundled()).filePath(QStringLiteral("exhibit-1-6.png")), 50, 20, Qt::red);

    const auto report = start();
    QVERIFY2(report.ok(), qPrintable(report.message()));
    QCOMPARE(report->action, CopyReport::Action::Updated);
    QVERIFY2(report->warning.isEmpty(), qPrintable(report->warning));
    QCOMPARE(fingerprintOf(copyBank()), fingerprintOf(QDir(bundled()).filePath(QStringLiteral("Varnock.mdb"))));
    QCOMPARE(notCopied(bundled(), copy()), QStringList());
    QCOMPARE(report->previous, copied(QStringLiteral("Varnock-previous.mdb")));
    QCOMPARE(testsupport::fileHash(report->previous), earlier);
    QVERIFY(QFileInfo(copyBank()).isWritable());
    QCOMPARE(leftovers(copy()), QStringList());

    // Updated once: the next start keeps it.
    const auto again = start();
    QVERIFY(again.ok());
    QCOMPARE(again->action, CopyReport::Action::Kept);

    // Another package later: the previous copy already kept is not overwritten.
    bank::BankContents third = newerContents();
    third.information.authorName = QStringLiteral("Another author");
    writeBundled(bundled(), third);
    const auto third_ = start();
    QVERIFY(third_.ok());
    QCOMPARE(third_->action, CopyReport::Action::Updated);
    QCOMPARE(third_->previous, copied(QStringLiteral("Varnock-previous-2.mdb")));
    QCOMPARE(testsupport::fileHash(copied(QStringLiteral("Varnock-previous.mdb"))), earlier);
}

void TestUserCopy::ticksOfAnUnfinishedExamAreCarriedOver()
{
    firstStart();
    // An exam left half-way: question 1 stays as it was, question 2 reads otherwise in the new
    // bank, question 3 is gone from it; exam 2's ticks stand on unchanged questions.
    testsupport::exec(copyBank(), QStringLiteral("UPDATE IIS_Exam1 SET correctanswer1 = 1, correctanswer3 = 1 "
                                                 "WHERE ID IN (1, 2, 3); UPDATE IIS_Exam2 SET correctanswer4 = 1 "
                                                 "WHERE ID = 5"));
    writeBundled(bundled(), newerContents());

    const auto report = start();
    QVERIFY2(report.ok(), qPrintable(report.message()));
    QCOMPARE(report->action, CopyReport::Action::Updated);
    QCOMPARE(report->ticksCarried, 2);
    QCOMPARE(report->ticksLeft, 2);
    QCOMPARE(testsupport::ticks(copyBank(), QStringLiteral("IIS_Exam1"), 1), QStringLiteral("1010"));
    QCOMPARE(testsupport::ticks(copyBank(), QStringLiteral("IIS_Exam1"), 2), QStringLiteral("0000"));
    QCOMPARE(testsupport::ticks(copyBank(), QStringLiteral("IIS_Exam2"), 5), QStringLiteral("0001"));
    QCOMPARE(testsupport::query(copyBank(), QStringLiteral("SELECT count(*) FROM IIS_Exam1 WHERE ID = 3")).toInt(), 0);
    // Nothing is lost: the previous copy holds every tick as it was.
    for (qint64 id : {1, 2, 3})
        QCOMPARE(testsupport::ticks(report->previous, QStringLiteral("IIS_Exam1"), id), QStringLiteral("1010"));
}

void TestUserCopy::bankOfTheUsersOwnIsNeverReplaced_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a bank the user brought") << "own";
    QTest::newRow("a converted Access bank") << "converted";
    QTest::newRow("the bundled questions, edited") << "edited";
}

void TestUserCopy::bankOfTheUsersOwnIsNeverReplaced()
{
    QFETCH(QString, how);
    firstStart();
    if (how == QLatin1String("own")) {
        bank::BankContents own = testsupport::sampleContents(kQuestions);
        own.information.testName = QStringLiteral("My own questions");
        QVERIFY(bank::writeBank(copyBank(), bank::bankPassword(), own).ok());
    } else if (how == QLatin1String("converted")) {
        // The conversion keeps the Access original beside the bank it made.
        QFile original(copied(QStringLiteral("Varnock-access.mdb")));
        QVERIFY(original.open(QIODevice::WriteOnly) && original.write("an Access file") > 0);
    } else {
        testsupport::exec(copyBank(), QStringLiteral("UPDATE IIS_Exam22 SET explanation = 'Mine' WHERE ID = 1"));
    }
    const auto before = filesOf(copy());
    writeBundled(bundled(), newerContents());

    for (int startNo = 1; startNo <= 2; ++startNo) {
        const auto report = start();
        QVERIFY2(report.ok(), qPrintable(report.message()));
        QCOMPARE(report->action, CopyReport::Action::Kept);
        QCOMPARE(filesOf(copy()), before);
    }
}

void TestUserCopy::copyMadeBeforeFingerprintsIsUpdatedLater()
{
    // A copy made by a launcher that kept no fingerprint: it holds the bundled questions, so it
    // counts as made from them, and the next package's bank reaches it.
    firstStart();
    QVERIFY(QFile::remove(copied(QString::fromLatin1(launcher::kFingerprintFile))));
    const auto adopted = start();
    QVERIFY(adopted.ok());
    QCOMPARE(adopted->action, CopyReport::Action::Kept);
    QVERIFY(QFile::exists(copied(QString::fromLatin1(launcher::kFingerprintFile))));

    writeBundled(bundled(), newerContents());
    const auto report = start();
    QVERIFY2(report.ok(), qPrintable(report.message()));
    QCOMPARE(report->action, CopyReport::Action::Updated);
}

void TestUserCopy::noUpdateWhileTheProgramRunsOnTheCopy()
{
    firstStart();
    // The first start's program still runs: its launcher's lock lives on in it.
    UserCopy running(bundled(), copy(), bank::bankPassword());
    QVERIFY(running.prepare().ok());
    writeBundled(bundled(), newerContents());
    const auto before = filesOf(copy());

    const auto report = start();
    QVERIFY2(report.ok(), qPrintable(report.message()));
    QCOMPARE(report->action, CopyReport::Action::Kept);
    QCOMPARE(filesOf(copy()), before);
}

void TestUserCopy::readOnlyHomeIsReported()
{
    const QString data = m_home->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    if (geteuid() != 0) {
        QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        // Root writes through any mode: the folder becomes a read-only file system instead, in a
        // mount namespace of this test's own.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("as root, a read-only file system needs a mount namespace, and none can be made here");
        QCOMPARE(mount("tollvane-test", QFile::encodeName(data).constData(), "tmpfs", MS_RDONLY, "size=64k"), 0);
    }
    const auto report = start();
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (geteuid() == 0)
        umount(QFile::encodeName(data).constData());

    QVERIFY(!report.ok());
    QVERIFY2(report.message().contains(copy()), qPrintable(report.message()));
    QVERIFY2(report.message().contains(QLatin1String("writable")), qPrintable(report.message()));
    QVERIFY(!QFile::exists(copy()));
}

void TestUserCopy::messageWindowShowsTheText()
{
    QString shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        icon = box->icon();
        box->accept();
    });
    QTimer watchdog; // a window that never shows must not hang the test
    watchdog.callOnTimeout([] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    watchdog.start(5000);
    launcher::showMessageWindow(QStringLiteral("Tollvane cannot write in the folder\n/home/x"), true);
    QCOMPARE(shown, QStringLiteral("Tollvane cannot write in the folder\n/home/x"));
    QCOMPARE(icon, QMessageBox::Critical);
}

QTEST_MAIN(TestUserCopy)
#include "tst_usercopy.moc"
