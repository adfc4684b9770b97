// Reading Access banks and converting one in place: what is read, what is refused, and that the
// bank file and the original survive a stop at every step of the conversion.

#include "bank/accessbank.h"
#include "bank/bankfile.h"
#include "bank/settings.h"
#include "support/accessfixture.h"
#include "support/testbank.h"
#include "tools/bank/banksource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kBank = QStringLiteral("Varnock.mdb");
const QString kKept = QStringLiteral("Varnock-access.mdb");

// Every file of a folder with a hash of its bytes: what "nothing changed" is checked against.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, testsupport::fileHash(QDir(folder).filePath(name)));
    return files;
}


// Where the rows of the file's list of tables begin: the first data page of MSysObjects, whose
// definition is page 2.
qint64 listOfTablesPage(const QByteArray &file)
{
    constexpr qint64 kPage = 4096;
    for (qint64 at = kPage; at + kPage <= file.size(); at += kPage)
        if (file.at(at) == 0x01 && qFromLittleEndian<quint32>(file.constData() + at + 4) == 2)
            return at;
    return -1;
}

// Whether the process is running (a zombie is not).
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name > 0 && line.size() > name + 2 && line.at(name + 2) != 'Z';
}

struct Run
{
    int exitCode = -1;
    QString output;
};

// The conversion in a process of its own, so that it can stop part way as a killed program would;
// `fault` names a file-system fault of tests/support/fsfaults.cpp to put in its way.
Run runConversion(const QString &bankPath, int stopAfter = 0, bool unprivileged = false, const QString &fault = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (stopAfter > 0)
        env.insert(QStringLiteral("TOLLVANE_CONVERSION_STOP_AFTER"), QString::number(stopAfter));
    if (!fault.isEmpty()) {
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FS_FAULTS));
        env.insert(fault, QStringLiteral("1"));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {bankPath};
    QString program = QStringLiteral(CONVERT_BANK);
    if (unprivileged) {
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), program} + args;
        program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    }
    process.start(program, args);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

} // namespace

class TestAccessConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsWhatWasWritten();
    void convertsInPlace();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void readOnlyFolderChangesNothing();
    void failedWriteChangesNothing_data();
    void failedWriteChangesNothing();
    void awkwardFileSystems_data();
    void awkwardFileSystems();
    void readerEndsWithItsCaller();
    void readerEndsAreTold();
    void stopAtEveryStep_data();
    void stopAtEveryStep();

private:
    // A folder holding an Access bank as Varnock.mdb, written from m_contents with the options.
    void writeAccessBank(const QStringList &options = {});

    bank::BankContents m_contents = testsupport::trickyContents();
    QTemporaryDir m_sources;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bank;
    QByteArray m_original;
};

void TestAccessConvert::initTestCase()
{
    QVERIFY(m_sources.isValid());
    QVERIFY(banksource::write(m_contents, m_sources.path()).ok());
}

void TestAccessConvert::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_bank = m_dir->filePath(kBank);
}

void TestAccessConvert::writeAccessBank(const QStringList &options)
{
    const QString failed = testsupport::runJet4Writer(QStringList{QStringLiteral("bank"), m_sources.path(), m_bank}
                                                      + options);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    m_original = testsupport::fileHash(m_bank);
}

void TestAccessConvert::readsWhatWasWritten()
{
    // Names in mixed case, columns shuffled, exhibits NULL and empty in turn, ticks in one sheet,
    // and choices stored as numbers in another run: all read as written.
    for (const QString &choices : {QStringLiteral("yesno"), QStringLiteral("byte")}) {
        writeAccessBank({QStringLiteral("--case"), QStringLiteral("mixed"), QStringLiteral("--shuffle"), QStringLiteral("7"),
                         QStringLiteral("--no-exhibit"), QStringLiteral("alternate"), QStringLiteral("--tick"),
                         QStringLiteral("2:4:1"), QStringLiteral("--tick"), QStringLiteral("2:4:3"),
                         QStringLiteral("--choice-type"), choices});
        if (QTest::currentTestFailed())
            return;
        auto read = bank::readAccessBank(m_bank);
        QVERIFY2(read.ok(), qPrintable(read.message()));
        QVERIFY(testsupport::sameContents(read.value(), m_contents));
        QCOMPARE(testsupport::fileHash(m_bank), m_original); // only read

        const auto &sheets = *read->answerSheets;
        for (size_t e = 0; e < sheets.size(); ++e)
            for (const bank::Question &q : sheets[e]) {
                const bool ticked = e == 1 && q.id == 4;
                QCOMPARE(q.correct, (ticked ? std::array<bool, 4>{true, false, true, false} : std::array<bool, 4>{}));
                QCOMPARE(q.question, m_contents.exams[e][size_t(q.id - 1)].question);
            }
        // Without an exhibit, questions 1, 2, 4, 5: NULL and empty in turn, as stored.
        QStringList stored;
        for (const bank::Question &q : read->exams[0])
            stored << (q.diagram.isNull() ? QStringLiteral("null") : q.diagram.isEmpty() ? QStringLiteral("empty") : q.diagram);
        QCOMPARE(stored, (QStringList{QStringLiteral("null"), QStringLiteral("empty"), QStringLiteral("exhibit-1-3.png"),
                                      QStringLiteral("null"), QStringLiteral("empty"), QStringLiteral("exhibit-1-6.png")}));
    }
}

void TestAccessConvert::convertsInPlace()
{
    writeAccessBank({QStringLiteral("--case"), QStringLiteral("lower"), QStringLiteral("--no-exhibit"),
                     QStringLiteral("empty"), QStringLiteral("--tick"), QStringLiteral("1:2:3")});
    auto converted = bank::convertAccessBank(m_bank, bank::bankPassword());
    QVERIFY2(converted.ok(), qPrintable(converted.message()));
    QCOMPARE(converted->questions, 18);

    // The new bank under the bank's name, the original beside it, nothing else left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{kKept, kBank}));
    QCOMPARE(testsupport::fileHash(m_dir->filePath(kKept)), m_original);
    auto read = bank::readBank(m_bank, bank::bankPassword());
    QVERIFY2(read.ok(), qPrintable(read.message()));
    QVERIFY(testsupport::sameContents(read.value(), m_contents));
    QCOMPARE(testsupport::ticks(m_bank, QStringLiteral("IIS_Exam1"), 2), QStringLiteral("0010"));
    QCOMPARE(testsupport::query(m_bank, QStringLiteral("SELECT count(*) FROM IIS_Exam11 WHERE diagram1 = ''")).toInt(), 4);
    QCOMPARE(testsupport::query(m_bank, QStringLiteral("SELECT count(*) FROM IIS_Exam1 WHERE diagram1 IS NULL")).toInt(), 0);
    // What check says comes back: the carried-over tick, and the exhibits this folder lacks.
    QVERIFY2(converted->findings.filter(QStringLiteral("still have ticks")).size() == 1,
             qPrintable(converted->findings.join('\n')));

    // Converting again is refused: the bank is no longer an Access file.
    auto again = bank::convertAccessBank(m_bank, bank::bankPassword());
    QVERIFY(!again.ok());
    QVERIFY2(again.message().contains(QStringLiteral("not an Access database")), qPrintable(again.message()));
}

void TestAccessConvert::refusalsChangeNothing_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("kept name taken") << "kept-taken" << QStringList{kKept, "already there", "Move it away"};
    QTest::newRow("not a bank") << "notbank"
                                << QStringList{"is not a question bank", "no table Test Information", "Its tables are: Customers, Orders."};
    QTest::newRow("missing field") << "--drop-field=IIS_Exam22:explanation"
                                   << QStringList{"table IIS_Exam22 has no field explanation"};
    QTest::newRow("text choice") << "--field-type=IIS_Exam3:correctanswer4:text"
                                 << QStringList{"table IIS_Exam3, field correctanswer4 is Text, not Yes/No or a number"};
    QTest::newRow("ids differ") << "--set-id=IIS_Exam11:5:55"
                                << QStringList{"table IIS_Exam1, field ID: question ID 5 is not in the answer key IIS_Exam11"};
    QTest::newRow("ID out of range") << "--field-type=IIS_Exam1:ID:text --set-id=IIS_Exam1:2:1e19"
                                     << QStringList{"table IIS_Exam1, field ID: '1e19' (row 2) is out of the range of an ID"};
    QTest::newRow("cut short") << "truncated" << QStringList{"list of tables cannot be read", "damaged"};
    // Damage past the table definitions: the list of tables reads, but not all of it.
    QTest::newRow("cut short after the definitions") << "truncated-list"
                                                     << QStringList{"its list of tables is damaged (it holds 14 entries, but only 0 can be read)"};
    QTest::newRow("flipped bytes in the list of tables") << "flipped-list"
                                                         << QStringList{"its list of tables is damaged (it holds 14 entries, but only 13 can be read)"};
    QTest::newRow("damaged catalogue") << "crash-file" << QStringList{"list of tables cannot be read", "damaged"};
    QTest::newRow("reader crashes") << "crash" << QStringList{"the Access reader stopped on it (ended by signal 11, ", "damaged"};
}

void TestAccessConvert::refusalsChangeNothing()
{
    QFETCH(QString, shape);
    QFETCH(QStringList, expected);
    if (shape == QLatin1String("notbank")) {
        const QString failed = testsupport::runJet4Writer({QStringLiteral("notbank"), m_bank});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    } else if (shape == QLatin1String("crash-file")) {
        // An input the fuzz target found: libmdb follows the catalogue's usage map without
        // looking whether it read one, and crashes. The reader looks first.
        QVERIFY(QFile::copy(QStringLiteral(CRASHING_ACCESS_FILE), m_bank));
        QVERIFY(QFile::setPermissions(m_bank, QFile::ReadOwner | QFile::WriteOwner));
    } else {
        writeAccessBank(shape.startsWith(QLatin1String("--")) ? shape.split(QLatin1Char(' ')) : QStringList{});
    }
    if (QTest::currentTestFailed())
        return;
    if (shape == QLatin1String("kept-taken")) {
        QFile other(m_dir->filePath(kKept));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("another file");
    }
    if (shape == QLatin1String("truncated")) {
        QFile file(m_bank);
        QVERIFY(file.resize(8192));
    }
    if (shape.endsWith(QLatin1String("-list"))) {
        QFile file(m_bank);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 page = listOfTablesPage(file.readAll());
        QVERIFY(page > 0);
        if (shape == QLatin1String("truncated-list")) {
            QVERIFY(file.resize(page));
        } else { // every bit of the last row's place on the page flipped
            QVERIFY(file.seek(page + 12));
            const QByteArray count = file.read(2);
            const qint64 entry = page + 14 + 2 * (qFromLittleEndian<quint16>(count.constData()) - 1);
            QVERIFY(file.seek(entry));
            QByteArray place = file.read(2);
            for (char &byte : place)
                byte = char(~byte);
            QVERIFY(file.seek(entry));
            QCOMPARE(file.write(place), 2);
        }
    }
    const auto before = snapshot(m_dir->path());

    // Whatever else crashes the reader crashes only the child process it reads in.
    if (shape == QLatin1String("crash"))
        qputenv("TOLLVANE_ACCESS_READER_CRASH", "1");
    auto converted = bank::convertAccessBank(m_bank, bank::bankPassword());
    qunsetenv("TOLLVANE_ACCESS_READER_CRASH");
    QVERIFY(!converted.ok());
    for (const QString &part : expected)
        QVERIFY2(converted.message().contains(part), qPrintable(converted.message()));
    QCOMPARE(snapshot(m_dir->path()), before);
}

void TestAccessConvert::failedWriteChangesNothing_data()
{
    QTest::addColumn<int>("generated"); // questions per exam; 0: the tricky contents
    QTest::addColumn<int>("largestFile");
    // A small bank is written whole at the end; a large one is written while it is still being
    // read, so the writer fails half-way and has to stop the reader.
    QTest::newRow("at the end") << 0 << 16 * 1024;
    QTest::newRow("half-way, the reader still going") << 400 << 512 * 1024;
}

void TestAccessConvert::failedWriteChangesNothing()
{
    QFETCH(int, generated);
    QFETCH(int, largestFile);
    if (generated > 0) {
        const QString failed = testsupport::runJet4Writer({QStringLiteral("generate"), QString::number(generated), m_bank});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    } else {
        writeAccessBank();
    }
    if (QTest::currentTestFailed())
        return;
    const auto before = snapshot(m_dir->path());

    // A disk that fills up: no file may grow beyond the limit, and a write beyond fails rather
    // than end the process.
    rlimit previous{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
    const rlimit small{rlim_t(largestFile), previous.rlim_max};
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    auto converted = bank::convertAccessBank(m_bank, bank::bankPassword());
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, oldHandler);

    QVERIFY(!converted.ok());
    QVERIFY2(converted.message().startsWith(QStringLiteral("Cannot convert '%1': Cannot write").arg(m_bank)), qPrintable(converted.message()));
    QCOMPARE(snapshot(m_dir->path()), before);
}

void TestAccessConvert::readOnlyFolderChangesNothing()
{
    writeAccessBank();
    if (QTest::currentTestFailed())
        return;
    // File modes do not bind root: as root, the conversion runs as an unprivileged user in a
    // folder root owns.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root and setpriv is not installed, so file modes cannot be tested");
    QVERIFY(QFile::setPermissions(m_bank, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                                    | (asRoot ? QFile::WriteOwner : QFile::Permissions())));
    const auto before = snapshot(m_dir->path());
    const Run run = runConversion(m_bank, 0, asRoot);
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("Cannot convert '%1': the folder '%2' cannot be written")
                                     .arg(m_bank, m_dir->path())),
             qPrintable(run.output));
    QCOMPARE(snapshot(m_dir->path()), before);
}

void TestAccessConvert::awkwardFileSystems_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("converts");
    QTest::newRow("no hard links (vfat, exFAT)") << "TOLLVANE_FAULT_NO_LINK" << true;
    QTest::newRow("a folder that cannot be flushed") << "TOLLVANE_FAULT_FOLDER_SYNC" << false;
}

// Without hard links the original is kept as a copy; a folder that cannot be flushed to the disk
// stops the conversion before anything is renamed, and nothing changes.
void TestAccessConvert::awkwardFileSystems()
{
    QFETCH(QString, fault);
    QFETCH(bool, converts);
    writeAccessBank();
    if (QTest::currentTestFailed())
        return;
    const auto before = snapshot(m_dir->path());
    const Run run = runConversion(m_bank, 0, false, fault);
    if (!converts) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.output.contains(QStringLiteral("could not be flushed to the disk (Input/output error)")), qPrintable(run.output));
        QCOMPARE(snapshot(m_dir->path()), before);
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{kKept, kBank}));
    QCOMPARE(testsupport::fileHash(m_dir->filePath(kKept)), m_original);
    auto read = bank::readBank(m_bank, bank::bankPassword());
    QVERIFY2(read.ok(), qPrintable(read.message()));
    QVERIFY(testsupport::sameContents(read.value(), m_contents));
}

// The reader is a program of its own, not a copy of its caller's process, and ends with its caller
// when that is killed, removing the bank it was writing.
void TestAccessConvert::readerEndsWithItsCaller()
{
    writeAccessBank();
    if (QTest::currentTestFailed())
        return;
    const auto before = snapshot(m_dir->path());
    QTemporaryDir elsewhere;
    const QString pidFile = elsewhere.filePath(QStringLiteral("reader.pid"));
    QProcess caller;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLLVANE_ACCESS_READER_STALL"), pidFile);
    caller.setProcessEnvironment(env);
    caller.start(QStringLiteral(CONVERT_BANK), {m_bank});
    QVERIFY(caller.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 reader = file.readAll().toLongLong();
    QVERIFY(running(reader));
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(reader)).symLinkTarget().section(QLatin1Char('/'), -1),
             QStringLiteral("tollvane-access-reader"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // the bank being written beside it

    caller.kill();
    QVERIFY(caller.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!running(reader), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(snapshot(m_dir->path()), before, 10000);
}

// A reader that takes too long is stopped when its time is up; one ended by a signal from outside
// is said to be, not taken for a slow one or for a damaged file.
void TestAccessConvert::readerEndsAreTold()
{
    writeAccessBank();
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir elsewhere;
    qputenv("TOLLVANE_ACCESS_READER_STALL", elsewhere.filePath(QStringLiteral("reader.pid")).toUtf8());
    QElapsedTimer clock;
    clock.start();
    auto slow = bank::runAccessReader(m_bank, {QStringLiteral("read"), m_bank}, {}, std::chrono::seconds(1));
    qunsetenv("TOLLVANE_ACCESS_READER_STALL");
    QVERIFY(!slow.ok());
    QVERIFY2(slow.message().contains(QStringLiteral("the Access reader did not finish within 1 second and was stopped")),
             qPrintable(slow.message()));
    QVERIFY(clock.elapsed() < 20000);

    qputenv("TOLLVANE_ACCESS_READER_CRASH", "kill");
    auto killed = bank::readAccessBank(m_bank);
    qunsetenv("TOLLVANE_ACCESS_READER_CRASH");
    QVERIFY(!killed.ok());
    QVERIFY2(killed.message().contains(QStringLiteral("the Access reader was ended by signal 9 (Killed) before it finished")),
             qPrintable(killed.message()));

    // The limit grows with the file: minutes for any bank.
    QVERIFY(bank::readerTimeLimit(m_bank) >= std::chrono::minutes(5));
    QFile big(elsewhere.filePath(QStringLiteral("big.mdb")));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(100) << 20));
    QVERIFY(bank::readerTimeLimit(big.fileName()) > bank::readerTimeLimit(m_bank) + std::chrono::minutes(5));
}

void TestAccessConvert::stopAtEveryStep_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("replaced"); // whether Varnock.mdb holds the new bank after the stop
    QTest::newRow("after writing and verifying the new bank") << 1 << false;
    QTest::newRow("after keeping the original") << 2 << false;
    QTest::newRow("after the rename") << 3 << true;
}

void TestAccessConvert::stopAtEveryStep()
{
    QFETCH(int, step);
    QFETCH(bool, replaced);
    writeAccessBank({QStringLiteral("--tick"), QStringLiteral("3:6:4")});
    if (QTest::currentTestFailed())
        return;
    const QString kept = m_dir->filePath(kKept);

    const Run stopped = runConversion(m_bank, step);
    QVERIFY2(stopped.exitCode == bank::kConversionStopExitCode, qPrintable(stopped.output));
    // The original is never without a name, and Varnock.mdb is always usable: the original as
    // it was, or the new bank whole.
    if (replaced) {
        QCOMPARE(testsupport::fileHash(kept), m_original);
        auto read = bank::readBank(m_bank, bank::bankPassword());
        QVERIFY2(read.ok(), qPrintable(read.message()));
        QVERIFY(testsupport::sameContents(read.value(), m_contents));
    } else {
        QCOMPARE(testsupport::fileHash(m_bank), m_original);
        QCOMPARE(QFile::exists(kept), step >= 2);
        if (step >= 2)
            QCOMPARE(testsupport::fileHash(kept), m_original);
    }

    // Starting again finishes the work (or finds it done) and leaves nothing behind.
    const Run again = runConversion(m_bank);
    QCOMPARE(again.exitCode, replaced ? 1 : 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{kKept, kBank}));
    QCOMPARE(testsupport::fileHash(kept), m_original);
    auto read = bank::readBank(m_bank, bank::bankPassword());
    QVERIFY2(read.ok(), qPrintable(read.message()));
    QVERIFY(testsupport::sameContents(read.value(), m_contents));
    QCOMPARE(testsupport::ticks(m_bank, QStringLiteral("IIS_Exam3"), 6), QStringLiteral("0001"));
}

QTEST_GUILESS_MAIN(TestAccessConvert)
#include "tst_accessconvert.moc"
