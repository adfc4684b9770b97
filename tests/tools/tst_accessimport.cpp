// kestrum-bank import on Access files from tests/support/jet4writer.py: the bank it writes exports
// to the source the Access file was written from and scores as the bank built from that source;
// what is not a bank is refused, and the Access file is only ever read.

#include "bank/bankfile.h"
#include "bank/datacontrol.h"
#include "bank/settings.h"
#include "bank/statements.h"
#include "support/accessfixture.h"
#include "support/testbank.h"
#include "tools/bank/banksource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs kestrum-bank; `faults` name the file-system faults of tests/support/fsfaults.cpp to put
// in its way.
Run runTool(const QStringList &args, const QStringList &faults = {})
{
    QProcess tool;
    if (!faults.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FS_FAULTS));
        for (const QString &fault : faults)
            env.insert(fault, QStringLiteral("1"));
        tool.setProcessEnvironment(env);
    }
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(KESTRUM_BANK), args);
    if (!tool.waitForFinished(120000))
        return {};
    return {tool.exitCode(), QString::fromUtf8(tool.readAll())};
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read ") + path.toUtf8() + ')';
}

// The IDs of the questions the score sheet counts wrong, through the program's own query.
QList<qint64> wrongAnswers(const QString &bankPath, int exam)
{
    bank::DataControl score;
    score.setDatabaseName(bankPath);
    score.setConnect(bank::defaultConnect());
    score.setRecordSource(bank::scoreQuery(exam));
    QList<qint64> ids;
    if (!score.refresh())
        return {-1};
    for (; !score.eof(); (void)score.moveNext())
        ids << score.field(QStringLiteral("ID")).value().toLongLong();
    return ids;
}

} // namespace

class TestAccessImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void importedBankIsTheSource_data();
    void importedBankIsTheSource();
    void refusals_data();
    void refusals();
    void existingOutput();
    void sourceNamedLikeATemporary_data();
    void awkwardFileSystems_data();
    void awkwardFileSystems();
    void sourceNamedLikeATemporary();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    QTemporaryDir m_sources; // the source every Access file is written from, and its own export
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAccessImport::initTestCase()
{
    QVERIFY(m_sources.isValid());
    QVERIFY(banksource::write(testsupport::trickyContents(), m_sources.filePath(QStringLiteral("src"))).ok());
    // What the source looks like after build and export: the form an imported bank must export to.
    const QString built = m_sources.filePath(QStringLiteral("built.mdb"));
    const Run build = runTool({QStringLiteral("build"), m_sources.filePath(QStringLiteral("src")), QStringLiteral("-o"), built});
    QVERIFY2(build.exitCode == 0, qPrintable(build.output));
    const Run exported = runTool({QStringLiteral("export"), built, QStringLiteral("-o"), m_sources.filePath(QStringLiteral("expected"))});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.output));
}

void TestAccessImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestAccessImport::importedBankIsTheSource_data()
{
    QTest::addColumn<QStringList>("shape");
    QTest::newRow("mixed case, shuffled, exhibits NULL and empty")
        << QStringList{"--case", "mixed", "--shuffle", "11", "--no-exhibit", "alternate"};
    QTest::newRow("choices as numbers, answers as memos")
        << QStringList{"--case", "upper", "--choice-type", "long", "--answer-type", "memo", "--no-exhibit", "empty"};
    QTest::newRow("choices as small numbers") << QStringList{"--case", "lower", "--shuffle", "2", "--choice-type", "integer"};
    QTest::newRow("no exhibit texts, as in a bank made before them") << QStringList{"--drop-table", "Exhibits"};
    // Columns deleted in Access, the file not compacted since: each row still holds them.
    QTest::newRow("columns deleted, rows not rewritten")
        << QStringList{"--choice-type", "integer", "--deleted-column", "IIS_Exam22:long", "--deleted-column",
                       "IIS_Exam2:memo", "--deleted-column", "IIS_Exam33:yesno", "--deleted-column", "Test Information:text"};
}

void TestAccessImport::importedBankIsTheSource()
{
    QFETCH(QStringList, shape);
    // Exam 2's sheet has question 3 answered right and question 5 with one tick too many.
    const QString access = path(QStringLiteral("old.mdb"));
    const QString written = testsupport::runJet4Writer(QStringList{QStringLiteral("bank"), m_sources.filePath(QStringLiteral("src")),
                                                                   access, QStringLiteral("--tick"), QStringLiteral("2:3:3"),
                                                                   QStringLiteral("--tick"), QStringLiteral("2:5:1"),
                                                                   QStringLiteral("--tick"), QStringLiteral("2:5:2"),
                                                                   QStringLiteral("--tick"), QStringLiteral("2:5:3")}
                                                       + shape);
    QVERIFY2(written.isEmpty(), qPrintable(written));
    const QByteArray before = testsupport::fileHash(access);

    const QString imported = path(QStringLiteral("new.mdb"));
    const Run import = runTool({QStringLiteral("import"), access, QStringLiteral("-o"), imported});
    QVERIFY2(import.exitCode == 0, qPrintable(import.output));
    QVERIFY2(import.output.contains(QStringLiteral("(18 questions)")), qPrintable(import.output));
    QCOMPARE(testsupport::fileHash(access), before);

    const Run exported = runTool({QStringLiteral("export"), imported, QStringLiteral("-o"), path(QStringLiteral("exported"))});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.output));
    const QDir expected(m_sources.filePath(QStringLiteral("expected")));
    const QStringList files = expected.entryList(QDir::Files);
    QCOMPARE(QDir(path(QStringLiteral("exported"))).entryList(QDir::Files), files);
    const bool texts = !shape.contains(QStringLiteral("Exhibits"));
    for (const QString &file : files)
        QCOMPARE(readAll(path(QStringLiteral("exported/")) + file),
                 texts || file != QLatin1String("exhibits.yaml") ? readAll(expected.filePath(file)) : QByteArray("{}\n"));

    // The ticks came over as they were, and the exam scores as the bank built from the source
    // with the same ticks: question 5 and every unanswered one wrong.
    QCOMPARE(testsupport::ticks(imported, QStringLiteral("IIS_Exam2"), 5), QStringLiteral("1110"));
    const QString built = path(QStringLiteral("built.mdb"));
    QVERIFY(QFile::copy(m_sources.filePath(QStringLiteral("built.mdb")), built));
    testsupport::exec(built, QStringLiteral("UPDATE IIS_Exam2 SET correctanswer3 = 1 WHERE ID = 3"));
    testsupport::exec(built, QStringLiteral("UPDATE IIS_Exam2 SET correctanswer1 = 1, correctanswer2 = 1, "
                                            "correctanswer3 = 1 WHERE ID = 5"));
    for (int exam = 1; exam <= bank::rules::kExamCount; ++exam)
        QCOMPARE(wrongAnswers(imported, exam), wrongAnswers(built, exam));
    QCOMPARE(wrongAnswers(imported, 2), (QList<qint64>{1, 2, 4, 5, 6}));
}

void TestAccessImport::refusals_data()
{
    QTest::addColumn<QStringList>("writer");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("not a bank") << QStringList{"notbank"}
                                << QStringList{"'%1' is not a question bank", "Its tables are: Customers, Orders."};
    QTest::newRow("a table missing")
        << QStringList{"bank", "--drop-table", "IIS_Exam33"}
        << QStringList{"has no table IIS_Exam33", "Its tables are: Exhibits, IIS_Exam1, IIS_Exam11, IIS_Exam2, IIS_Exam22, IIS_Exam3, Test Information."};
    QTest::newRow("a picture for a question") << QStringList{"bank", "--case", "lower", "--field-type", "IIS_Exam2:question:ole"}
                                              << QStringList{"table iis_exam2, field question is OLE Object, not text"};
    QTest::newRow("a date for a choice") << QStringList{"bank", "--field-type", "IIS_Exam22:correctanswer1:datetime"}
                                         << QStringList{"table IIS_Exam22, field correctanswer1 is Date/Time, not Yes/No or a number"};
    QTest::newRow("exhibit texts without their text") << QStringList{"bank", "--case", "upper", "--drop-field", "Exhibits:description"}
                                                      << QStringList{"table EXHIBITS has no field description"};
    QTest::newRow("not an Access file") << QStringList{} << QStringList{"'%1': it is not an Access database"};
}

void TestAccessImport::refusals()
{
    QFETCH(QStringList, writer);
    QFETCH(QStringList, expected);
    const QString access = path(QStringLiteral("old.mdb"));
    if (writer.isEmpty()) {
        QFile text(access);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("Standard text, not a database.\n").repeated(100));
    } else {
        if (writer.first() == QLatin1String("bank"))
            writer.insert(1, m_sources.filePath(QStringLiteral("src")));
        writer.insert(writer.first() == QLatin1String("bank") ? 2 : 1, access);
        const QString written = testsupport::runJet4Writer(writer);
        QVERIFY2(written.isEmpty(), qPrintable(written));
    }
    const QByteArray before = testsupport::fileHash(access);

    const Run import = runTool({QStringLiteral("import"), access, QStringLiteral("-o"), path(QStringLiteral("new.mdb"))});
    QCOMPARE(import.exitCode, 1);
    for (const QString &part : expected)
        QVERIFY2(import.output.contains(part.contains(QLatin1String("%1")) ? part.arg(access) : part), qPrintable(import.output));
    // No output, nothing half-written beside it, the input as it was.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.mdb")});
    QCOMPARE(testsupport::fileHash(access), before);
}

void TestAccessImport::existingOutput()
{
    const QString access = path(QStringLiteral("old.mdb"));
    const QString written = testsupport::runJet4Writer({QStringLiteral("bank"), m_sources.filePath(QStringLiteral("src")), access});
    QVERIFY2(written.isEmpty(), qPrintable(written));
    const QString out = path(QStringLiteral("Varnock.mdb"));
    QVERIFY(QFile::copy(m_sources.filePath(QStringLiteral("built.mdb")), out));
    testsupport::exec(out, QStringLiteral("UPDATE \"Test Information\" SET test_name = 'the bank before'"));
    const QByteArray previous = testsupport::fileHash(out);

    const Run refused = runTool({QStringLiteral("import"), access, QStringLiteral("-o"), out});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.output.contains(QStringLiteral("already exists; give --force to replace it")), qPrintable(refused.output));
    QCOMPARE(testsupport::fileHash(out), previous);

    const Run forced = runTool({QStringLiteral("import"), QStringLiteral("--force"), access, QStringLiteral("-o"), out});
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.output));
    QCOMPARE(testsupport::query(out, QStringLiteral("SELECT test_name FROM \"Test Information\"")).toString(),
             testsupport::trickyContents().information.testName);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("old.mdb"), QStringLiteral("Varnock.mdb")}));

    // Not even --force lets the bank take the Access file's own place.
    const QByteArray access0 = testsupport::fileHash(access);
    const Run over = runTool({QStringLiteral("import"), access, QStringLiteral("-o"), access, QStringLiteral("--force")});
    QCOMPARE(over.exitCode, 1);
    QCOMPARE(testsupport::fileHash(access), access0);
}

void TestAccessImport::sourceNamedLikeATemporary_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("the import's temporary") << "Varnock.mdb.importing";
    QTest::newRow("the writer's temporary") << "Varnock.mdb.importing.partial";
    QTest::newRow("the writer's temporary for the bank") << "Varnock.mdb.partial";
}

// The import's temporary files never take the name of a file that is there: not even an Access
// file named as one of them is removed or replaced.
void TestAccessImport::sourceNamedLikeATemporary()
{
    QFETCH(QString, name);
    const QString access = path(name);
    const QString written = testsupport::runJet4Writer({QStringLiteral("bank"), m_sources.filePath(QStringLiteral("src")), access});
    QVERIFY2(written.isEmpty(), qPrintable(written));
    const QByteArray before = testsupport::fileHash(access);

    const Run import = runTool({QStringLiteral("import"), access, QStringLiteral("-o"), path(QStringLiteral("Varnock.mdb"))});
    QCOMPARE(testsupport::fileHash(access), before);
    QVERIFY2(import.exitCode == 0, qPrintable(import.output));
    QStringList expected = {name, QStringLiteral("Varnock.mdb")};
    expected.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), expected);
}

void TestAccessImport::awkwardFileSystems_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("no hard links (vfat, exFAT)") << QStringList{"TOLLVANE_FAULT_NO_LINK"};
    QTest::newRow("no hard links, no RENAME_NOREPLACE") << QStringList{"TOLLVANE_FAULT_NO_LINK", "TOLLVANE_FAULT_NO_RENAMEAT2"};
    QTest::newRow("a folder that cannot be flushed") << QStringList{"TOLLVANE_FAULT_FOLDER_SYNC"};
}

// Where hard links cannot be made the bank is placed another way, still never over a file that
// is there; a folder that cannot be flushed to the disk is a failure, and leaves nothing behind.
void TestAccessImport::awkwardFileSystems()
{
    QFETCH(QStringList, faults);
    const QString access = path(QStringLiteral("old.mdb"));
    const QString written = testsupport::runJet4Writer({QStringLiteral("bank"), m_sources.filePath(QStringLiteral("src")), access});
    QVERIFY2(written.isEmpty(), qPrintable(written));
    const QByteArray before = testsupport::fileHash(access);
    const QString out = path(QStringLiteral("Varnock.mdb"));

    const Run import = runTool({QStringLiteral("import"), access, QStringLiteral("-o"), out}, faults);
    QCOMPARE(testsupport::fileHash(access), before);
    if (faults.contains(QStringLiteral("TOLLVANE_FAULT_FOLDER_SYNC"))) {
        QCOMPARE(import.exitCode, 1);
        QVERIFY2(import.output.contains(QStringLiteral("could not be flushed to the disk (Input/output error)")),
                 qPrintable(import.output));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.mdb")});
        return;
    }
    QVERIFY2(import.exitCode == 0, qPrintable(import.output));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("old.mdb"), QStringLiteral("Varnock.mdb")}));
    QCOMPARE(testsupport::query(out, QStringLiteral("SELECT count(*) FROM IIS_Exam22")).toInt(), 6);

    const Run forced = runTool({QStringLiteral("import"), QStringLiteral("--force"), access, QStringLiteral("-o"), out}, faults);
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.output));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("old.mdb"), QStringLiteral("Varnock.mdb")}));
}

QTEST_GUILESS_MAIN(TestAccessImport)
#include "tst_accessimport.moc"
