/*
 * Writes, reads and checks a password-opened question bank kept in a SQLite database. A bank holds
 * one "Test Information" table and, for each exam, an answer key table and an answer sheet table
 * with the same columns. BankWriter::create makes a uniquely named partial file beside the target.
 * start then lays out the schema inside one open transaction and prepares one insert per question
 * table. information and question add rows, and commit ends the transaction, flushes the file and
 * renames it over the target. readBank reads that layout back, and checkBank and the verify
 * functions report schema, row count, ID and choice problems, using QuestionRowCheck tallies
 * gathered in one pass per table.
 */
#include "bank/bankfile.h"

#include "bank/database.h"
#include "bank/sidedata.h"
#include "bank/settings.h"
#include "bank/statements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace bank {

namespace {

// Column names of the information table, in the order information() binds its six values and
// readBank selects them; start makes each a TEXT column and checkOpenedBank requires each one.
const QStringList kInformationFields = {
    QStringLiteral("test_name"),        QStringLiteral("author_name"),
    QStringLiteral("copyright_date"),   QStringLiteral("test_description"),
    QStringLiteral("test_disclaimer"),  QStringLiteral("number_of_questions"),
};
// The name holds a space, so every statement that uses it passes it through quoteIdentifier.
const QString kInformationTable = QStringLiteral("Test Information");

// The columns follow questionFields() in the same order, which the inserts in start and readBank's
// value indices rely on. The four choice columns are NOT NULL with a default of 0, so the NULL
// counts in checkRows and verifyQuestionTable can only find something in tables built with another
// schema.
QString questionTableSchema(const QString &table)
{
    return QStringLiteral(
               "CREATE TABLE %1 ("
               "ID INTEGER PRIMARY KEY, question TEXT, "
               "answer1 TEXT, answer2 TEXT, answer3 TEXT, answer4 TEXT, "
               "correctanswer1 INTEGER NOT NULL DEFAULT 0, correctanswer2 INTEGER NOT NULL DEFAULT 0, "
               "correctanswer3 INTEGER NOT NULL DEFAULT 0, correctanswer4 INTEGER NOT NULL DEFAULT 0, "
               "explanation TEXT, diagram1 TEXT)")
        .arg(quoteIdentifier(table));
}

// A window opens a question table by reading its row ids in order. The table's own pages hold
// the long texts, so that walk would decrypt every page of the table; an index on ID (the row id)
// answers it from a few small pages.
QString questionOrderIndex(const QString &table)
{
    // The index is named after its table with "_order" appended and quoted as one identifier, so
    // each question table gets an index name of its own.
    return QStringLiteral("CREATE INDEX %1 ON %2 (ID)")
        .arg(quoteIdentifier(table + QStringLiteral("_order")), quoteIdentifier(table));
}

// The tables of a bank in the order a writer makes them and keeps their inserts: per exam the
// answer key, then the answer sheet.
size_t tableSlot(int exam, QuestionTable table)
{
    // For exam 1 the key is slot 0 and the sheet slot 1; for exam 3 the sheet is (3 - 1) * 2 + 1 =
    // 5. An exam outside 1..kExamCount gives a slot past the end (exam 0 wraps to a huge size_t),
    // which the .at() lookups that use it reject by throwing.
    return size_t(exam - 1) * 2 + (table == QuestionTable::AnswerKey ? 0 : 1);
}

// The one mapping from exam and kind to a table name, shared by the writer, the row checks and
// checkOpenedBank.
QString tableName(int exam, QuestionTable table)
{
    return table == QuestionTable::AnswerKey ? answerKeyTable(exam) : answerSheetTable(exam);
}

} // namespace

// Opens the path read-only (as a directory when folder is set), fsyncs it and closes it. The first
// errno from open or fsync becomes the failure message, and the result of close is not checked.
Status syncToDisk(const QString &path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    // errno is read at once, before close can overwrite it.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    if (error != 0)
        return Status::failure(QString::fromLocal8Bit(std::strerror(error)));
    return Status::success();
}

namespace {

// The middle of a unique file's name: this computer's name and this process's ID.
QString uniqueFileOwner(qint64 pid)
{
    // Every character except ASCII letters, digits and dots becomes '_', so the dashes in the
    // result separate only host and pid. For example, host "lab pc-2" with pid 4312 gives
    // "lab_pc_2-4312-", and an empty host name gives "localhost-4312-".
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]")), QStringLiteral("_"));
    return QStringLiteral("%1-%2-").arg(host.isEmpty() ? QStringLiteral("localhost") : host).arg(pid);
}

} // namespace

Expected<QString> createUniqueFile(const QString &prefix)
{
    // 62 characters plus the terminating NUL; bounded(sizeof - 1) draws from 0..61, so the NUL is
    // never picked.
    static const char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Each candidate is prefix, then "host-pid-", then six random characters, which is the shape
    // removeLeftFiles matches.
    const QString owner = uniqueFileOwner(::getpid());
    // Only EEXIST leads to another try; any other open error ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix + owner;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kCharacters[QRandomGenerator::global()->bounded(int(sizeof kCharacters) - 1)]);
        // Made by this call or not at all; readable as the user's files are (the mode is umask's).
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            // The empty file stays on disk under this name, and removing it falls to the caller
            // (create, and the writer's destructor, do this).
            return name;
        }
        if (const int error = errno; error != EEXIST)
            return Status::failure(QStringLiteral("cannot make %1 (%2)").arg(name, QString::fromLocal8Bit(std::strerror(error))));
    }
    // Reached only after 100 names in a row were already taken.
    return Status::failure(QStringLiteral("cannot find a free name for %1").arg(prefix));
}

// Deletes files made by createUniqueFile with this prefix on this host whose process no longer
// exists. Files of live processes, of this process and of other hosts are kept.
void removeLeftFiles(const QString &prefix)
{
    const QFileInfo info(prefix);
    const QDir folder = info.absoluteDir();
    // uniqueFileOwner(0) gives "host-0-", and chopping two characters leaves "host-"; only the
    // file name part of prefix is used, and the folder comes from its absolute directory.
    const QString start = info.fileName() + uniqueFileOwner(0).chopped(2); // "name-host-"
    // Matches what follows the host: a pid with no leading zero, a dash and six letters or digits,
    // exactly the suffix createUniqueFile adds.
    static const QRegularExpression rest(QStringLiteral("^([1-9][0-9]*)-[A-Za-z0-9]{6}$"));
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(start))
            continue;
        const QRegularExpressionMatch match = rest.match(name.mid(start.size()));
        if (!match.hasMatch())
            continue;
        // A process that is running (or that cannot be asked: another user's) keeps its file.
        const pid_t pid = pid_t(match.captured(1).toLongLong());
        // kill with signal 0 sends nothing and only tests the process; errno is read only after
        // kill has failed, and only ESRCH (no such process) lets the file go. A pid since reused
        // by another process keeps the file.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        // A failed removal is ignored; the next call tries again.
        QFile::remove(folder.filePath(name));
    }
}

// Moves from to `to` but fails with "already exists" rather than replace a file there. It tries a
// hard link first, then renameat2 with RENAME_NOREPLACE, then claims the name with O_EXCL and
// renames over that claim.
Status placeWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto refused = [&to](int error) {
        return Status::failure(error == EEXIST ? QStringLiteral("'%1' already exists").arg(to)
                                               : QStringLiteral("cannot name it '%1' (%2)")
                                                     .arg(to, QString::fromLocal8Bit(std::strerror(error))));
    };
    // link fails with EEXIST when `to` exists, so it never replaces; after it succeeds the old
    // name is unlinked, with the result unchecked, leaving the file under `to`.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return Status::success();
    }
    // Only the errors that mean this file system has no hard links fall through; EEXIST and every
    // other error are refused here.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return refused(errno);
    // No hard links here (vfat, exFAT): a rename that fails rather than replace.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Status::success();
    // EINVAL is what renameat2 gives when the file system does not support the flag.
    if (errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS)
        return refused(errno);
    // Nor that: the name is claimed with an empty file made here, which the rename then replaces.
    const int claimed = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // An existing `to` makes this open fail with EEXIST, which refused reports as "already
    // exists".
    if (claimed < 0)
        return refused(errno);
    ::close(claimed);
    if (::rename(source.constData(), target.constData()) != 0) {
        // errno is saved before unlink can change it. The unlink removes only the empty file this
        // call claimed, since the rename did not take place.
        const int error = errno;
        ::unlink(target.constData());
        return refused(error);
    }
    return Status::success();
}

// Same order as the table schema; readBank reads the row by these positions (0 ID through 11
// diagram1), and the checks compare the names lower-cased.
QStringList questionFields()
{
    return {QStringLiteral("ID"),           QStringLiteral("question"),       QStringLiteral("answer1"),
            QStringLiteral("answer2"),      QStringLiteral("answer3"),        QStringLiteral("answer4"),
            QStringLiteral("correctanswer1"), QStringLiteral("correctanswer2"), QStringLiteral("correctanswer3"),
            QStringLiteral("correctanswer4"), QStringLiteral("explanation"),  QStringLiteral("diagram1")};
}

// Reached only from start. path is the final name and partial the file actually written; the two
// are equal for createIn.
BankWriter::BankWriter(QString path, QString partial, std::shared_ptr<Database> db)
    : m_path(std::move(path)), m_partial(std::move(partial)), m_db(std::move(db))
{
}

// The prepared inserts are dropped before the writer's share of the database, so none outlives it.
// An uncommitted writer removes its partial file, which for createIn is the caller's own file.
BankWriter::~BankWriter()
{
    m_inserts.clear();
    m_db.reset();
    if (!m_committed)
        QFile::remove(m_partial);
}

// The password is checked before any file is touched, and files left by dead writers of the same
// target are cleared first.
Expected<std::unique_ptr<BankWriter>> BankWriter::create(const QString &path, const QString &password)
{
    if (Status usable = checkBankPassword(password); !usable)
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, usable.message()));
    // Written beside the target under a name of its own and renamed over it at the end, so that a
    // failure leaves no half-written bank behind (and one killed leaves it for the next writer).
    removeLeftFiles(path + QStringLiteral(".partial-"));
    auto partial = createUniqueFile(path + QStringLiteral(".partial-"));
    if (!partial)
        return Status::failure(QStringLiteral("Cannot write %1: %2.").arg(path, partial.message()));
    // When Database::open fails inside start, no writer exists to remove the partial file, so it
    // is removed here; a writer that start built removes it in its destructor, and the second
    // removal finds nothing.
    auto writer = start(path, partial.value(), password);
    if (!writer)
        QFile::remove(partial.value());
    return writer;
}

// Writes straight into the named file with no rename; commit then only flushes it and marks it
// kept. A failed start deletes the file.
Expected<std::unique_ptr<BankWriter>> BankWriter::createIn(const QString &file, const QString &password)
{
    auto writer = start(file, file, password);
    if (!writer)
        QFile::remove(file);
    return writer;
}

Expected<std::unique_ptr<BankWriter>> BankWriter::start(const QString &path, const QString &partial, const QString &password)
{
    // Mode::Create makes a new database file.
    auto opened = Database::open(partial, password, Database::Mode::Create);
    if (!opened)
        return opened.status();
    // The writer exists before any schema step, so each early return below destroys it and deletes
    // the partial file.
    std::unique_ptr<BankWriter> writer(new BankWriter(path, partial, opened.value()));
    Database &db = *writer->m_db;
    auto failed = [&](const QString &why) {
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, why));
    };

    // A file nobody reads before it is whole needs no journal; it is flushed once, by commit().
    QStringList schema = {QStringLiteral("PRAGMA journal_mode = OFF"), QStringLiteral("PRAGMA synchronous = OFF"),
                          QStringLiteral("BEGIN")};
    QStringList columns;
    for (const QString &field : kInformationFields)
        columns << field + QStringLiteral(" TEXT");
    schema << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(kInformationTable), columns.join(QStringLiteral(", ")));
    // Exam by exam, key before sheet: the same order as tableSlot.
    for (int exam = 1; exam <= rules::kExamCount; ++exam)
        for (QuestionTable table : {QuestionTable::AnswerKey, QuestionTable::AnswerSheet})
            schema << questionTableSchema(tableName(exam, table)) << questionOrderIndex(tableName(exam, table));
    if (Status made = db.exec(schema.join(QLatin1Char(';'))); !made)
        return failed(made.message());

    // Inserts are pushed in tableSlot order, so exam 1's key lands at index 0 and its sheet at 1,
    // exam 2's key at 2, and so on; question() finds its statement by that position.
    for (int exam = 1; exam <= rules::kExamCount; ++exam)
        for (QuestionTable table : {QuestionTable::AnswerKey, QuestionTable::AnswerSheet}) {
            auto insert = db.prepare(QStringLiteral("INSERT INTO %1 (ID, question, answer1, answer2, answer3, "
                                                    "answer4, correctanswer1, correctanswer2, correctanswer3, "
                                                    "correctanswer4, explanation, diagram1) "
                                                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")
                                         .arg(quoteIdentifier(tableName(exam, table))));
            if (!insert)
                return failed(insert.message());
            writer->m_inserts.push_back(std::move(insert).value());
        }
    return writer;
}

// Adds one information row, binding the six values by position in kInformationFields order. Each
// call prepares its own statement and adds another row.
Status BankWriter::information(const TestInformation &info)
{
    auto stmt = m_db->prepare(QStringLiteral("INSERT INTO %1 VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                                  .arg(quoteIdentifier(kInformationTable)));
    if (!stmt)
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(m_path, stmt.message()));
    const QStringList values = {info.testName,        info.authorName,     info.copyrightDate,
                                info.testDescription, info.testDisclaimer, info.numberOfQuestions};
    for (int i = 0; i < values.size(); ++i)
        if (Status bound = stmt.value().bind(i + 1, values.at(i)); !bound)
            return Status::failure(QStringLiteral("Cannot write %1: %2").arg(m_path, bound.message()));
    // One step; anything but Done, including an unexpected row, counts as failure.
    if (stmt.value().step() != Statement::Step::Done)
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(m_path, stmt->lastError()));
    return Status::success();
}

// Turns a Question into UTF-8 texts and 0/1 choices. texts[0..5] are the question, four answers
// and explanation, and texts[6] is the diagram.
QuestionRow QuestionRow::from(const Question &q, bool withChoices, bool exhibitAsGiven)
{
    QuestionRow row;
    row.id = q.id;
    // QString::toUtf8 gives an empty array, not a null one, for an empty text.
    auto utf8 = [](const QString &text) { return text.isNull() ? QByteArray("") : text.toUtf8(); };
    // texts[6] starts as a default QByteArray and is the only entry that can remain one; the
    // others are never null arrays.
    row.texts = {utf8(q.question), utf8(q.answers[0]), utf8(q.answers[1]), utf8(q.answers[2]),
                 utf8(q.answers[3]), utf8(q.explanation), {}};
    // With exhibitAsGiven an empty but non-null diagram is kept as ""; without it only a non-empty
    // diagram is stored.
    if (!(exhibitAsGiven ? q.diagram.isNull() : q.diagram.isEmpty()))
        row.texts[6] = utf8(q.diagram);
    for (size_t c = 0; c < row.choices.size(); ++c)
        row.choices[c] = (withChoices && q.correct[c]) ? 1 : 0;
    return row;
}

// Binds one row into the table's prepared insert and runs it. ID is parameter 1, texts 0..4 go to
// 2..6, the choices to 7..10, and texts 5 and 6 to 11 and 12 (6 + t, so 5 gives 11 for explanation
// and 6 gives 12 for diagram1).
Status BankWriter::question(int exam, QuestionTable table, const QuestionRow &row)
{
    Statement &insert = m_inserts.at(tableSlot(exam, table));
    // ID, question, answer1-4, correctanswer1-4, explanation, diagram1
    Status status = insert.bind(1, row.id);
    // Each loop stops at the first failed bind, keeping that error.
    for (int t = 0; t < 5 && status; ++t)
        status = insert.bindText(2 + t, row.texts[size_t(t)]);
    for (int c = 0; c < 4 && status; ++c)
        status = insert.bind(7 + c, row.choices[size_t(c)]);
    for (int t = 5; t < 7 && status; ++t)
        status = insert.bindText(6 + t, row.texts[size_t(t)]);
    if (status && insert.step() != Statement::Step::Done)
        status = Status::failure(QStringLiteral("table %1, question %2: %3").arg(tableName(exam, table)).arg(row.id).arg(insert.lastError()));
    // reset runs even after a failure, so the statement can take the next row; its own error is
    // kept only when nothing failed earlier.
    if (Status reset = insert.reset(); status && !reset)
        status = reset;
    insert.clearBindings(); // the texts were bound where they are, in `row`
    if (!status)
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(m_path, status.message()));
    return Status::success();
}

// After this call the writer holds no database or statements, so it must be the last call made on
// it.
Status BankWriter::commit()
{
    // The statements and the database are released before the flush, whether or not COMMIT
    // succeeded.
    Status status = m_db->exec(QStringLiteral("COMMIT"));
    m_inserts.clear();
    m_db.reset();
    if (Status synced = status ? syncToDisk(m_partial) : Status::success(); !synced)
        status = Status::failure(QStringLiteral("it could not be flushed to the disk (%1)").arg(synced.message()));
    // On any failure so far m_committed stays false, so the destructor deletes the partial file
    // and the bank at m_path is left as it was.
    if (!status)
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(m_path, status.message()));
    if (m_partial == m_path) { // the caller names it
        m_committed = true;
        return Status::success();
    }
    // One rename, which replaces a file already there at once: the name is never without a bank.
    if (::rename(QFile::encodeName(m_partial).constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int error = errno;
        return Status::failure(QStringLiteral("Cannot write %1: cannot replace it (%2)")
                                   .arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
    }
    // Set before the folder flush, so a failed flush still counts as written and the destructor
    // removes nothing.
    m_committed = true;
    // Until its folder is flushed too, the new name may not survive a power failure.
    if (Status synced = syncToDisk(QFileInfo(m_path).absolutePath(), true); !synced)
        return Status::failure(QStringLiteral("Cannot write %1: its folder could not be flushed to the disk (%2), so "
                                              "the new bank may not survive a power failure.").arg(m_path, synced.message()));
    return Status::success();
}

// Writes information, then for each exam its key rows, sheet rows and areas, then the exhibit
// texts, and commits. Any failure returns at once; the writer's destructor then deletes the
// partial file and leaves the target untouched.
Status writeBank(const QString &path, const QString &password, const BankContents &contents)
{
    auto created = BankWriter::create(path, password);
    if (!created)
        return created.status();
    BankWriter &writer = *created.value();
    if (Status written = writer.information(contents.information); !written)
        return written;
    for (int exam = 1; exam <= rules::kExamCount; ++exam) {
        const size_t e = size_t(exam - 1);
        for (const Question &q : contents.exams[e])
            if (Status written = writer.question(exam, QuestionTable::AnswerKey, q, true, contents.exhibitsAsGiven); !written)
                return written;
        // Without sheets of its own, each sheet gets its key's rows with every choice cleared.
        const bool sheetsGiven = contents.answerSheets.has_value();
        // With answerSheets present, sheet e is written with its own choices; otherwise the key's
        // questions are written again with withChoices false.
        for (const Question &q : sheetsGiven ? (*contents.answerSheets)[e] : contents.exams[e])
            if (Status written = writer.question(exam, QuestionTable::AnswerSheet, q, sheetsGiven, contents.exhibitsAsGiven); !written)
                return written;
        // Areas are written only for key questions whose area is not empty.
        for (const Question &q : contents.exams[e])
            if (!q.area.isEmpty())
                if (Status written = writer.area(exam, q.id, q.area); !written)
                    return written;
    }
    // Exhibit texts go in the iteration order of contents.exhibitTexts.
    for (auto text = contents.exhibitTexts.cbegin(); text != contents.exhibitTexts.cend(); ++text)
        if (Status written = writer.exhibitText(text.key(), text.value()); !written)
            return written;
    return writer.commit();
}

// Opens the bank read-only and fills BankContents from the information row, the answer key tables
// and readSideData. The answer sheet tables are not read into it.
Expected<BankContents> readBank(const QString &path, const QString &password)
{
    auto opened = Database::open(path, password, Database::Mode::ReadOnly);
    if (!opened)
        return opened.status();
    Database &db = *opened.value();
    BankContents contents;

    auto info = db.prepare(QStringLiteral("SELECT test_name, author_name, copyright_date, test_description, "
                                          "test_disclaimer, number_of_questions FROM %1")
                               .arg(quoteIdentifier(kInformationTable)));
    if (!info)
        return Status::failure(QStringLiteral("%1, table \"Test Information\": %2").arg(path, info.message()));
    // Only the first information row is used; with no row, or an error, the information stays
    // default and reading goes on.
    if (info.value().step() == Statement::Step::Row) {
        TestInformation &t = contents.information;
        t.testName = info->value(0).toString();
        t.authorName = info->value(1).toString();
        t.copyrightDate = info->value(2).toString();
        t.testDescription = info->value(3).toString();
        t.testDisclaimer = info->value(4).toString();
        t.numberOfQuestions = info->value(5).toString();
    }

    for (int exam = 1; exam <= rules::kExamCount; ++exam) {
        const QString table = answerKeyTable(exam);
        // Columns are selected in questionFields order, so value(0) is ID and value(11) is
        // diagram1.
        auto stmt = db.prepare(QStringLiteral("SELECT %1 FROM %2")
                                   .arg(questionFields().join(QStringLiteral(", ")), quoteIdentifier(table)));
        if (!stmt)
            return Status::failure(QStringLiteral("%1, table %2: %3").arg(path, table, stmt.message()));
        Statement::Step step;
        while ((step = stmt.value().step()) == Statement::Step::Row) {
            Question q;
            q.id = stmt->value(0).toLongLong();
            q.question = stmt->value(1).toString();
            for (int k = 0; k < 4; ++k) {
                q.answers[size_t(k)] = stmt->value(2 + k).toString();
                // Any non-zero value counts as correct; a NULL gives 0, so it reads as not
                // correct.
                q.correct[size_t(k)] = stmt->value(6 + k).toLongLong() != 0;
            }
            q.explanation = stmt->value(10).toString();
            q.diagram = stmt->value(11).toString();
            contents.exams[size_t(exam - 1)].push_back(std::move(q));
        }
        // The loop ends on Done or Error, and only Error fails the read.
        if (step == Statement::Step::Error)
            return Status::failure(QStringLiteral("%1, table %2: %3").arg(path, table, stmt->lastError()));
    }
    if (Status side = readSideData(db, contents); !side)
        return side;
    return contents;
}

QuestionRowCheck::QuestionRowCheck(QString table, QuestionTable kind, QDir exhibitFolder)
    : m_table(std::move(table)), m_kind(kind), m_exhibitFolder(std::move(exhibitFolder))
{
}

// Tallies one row. For each table it counts NULL choices per column; for a sheet it counts rows
// with any non-zero choice, and for a key it records a row with no correct choice and checks the
// row's exhibit picture.
void QuestionRowCheck::add(const QString &id, const std::array<std::optional<qint64>, 4> &choices, const QString &diagram)
{
    bool anyTicked = false;
    for (size_t c = 0; c < choices.size(); ++c) {
        if (!choices[c])
            ++m_missingChoices[c];
        else if (*choices[c] != 0)
            anyTicked = true;
    }
    // Sheet rows stop here, so exhibits and missing correct choices are checked for key tables
    // only.
    if (m_kind == QuestionTable::AnswerSheet) {
        m_ticked += anyTicked ? 1 : 0;
        return;
    }
    if (!anyTicked)
        m_rowProblems << QStringLiteral("question %1 has no correct choice").arg(id);
    if (diagram.isEmpty())
        return;
    // A relative name is taken from the exhibit folder; for example "fig3.png" with the folder
    // /data gives /data/fig3.png.
    const QString picture = QDir::isAbsolutePath(diagram) ? diagram : m_exhibitFolder.filePath(diagram);
    if (!QFileInfo(picture).isFile()) {
        m_rowProblems << QStringLiteral("question %1: the exhibit %2 is missing").arg(id, diagram);
        return;
    }
    QImageReader reader(picture);
    // canRead and a valid size need only the picture's header, so the image itself is not decoded.
    if (!reader.canRead() || !reader.size().isValid())
        m_rowProblems << QStringLiteral("question %1: the exhibit %2 is not a readable picture (%3)")
                             .arg(id, diagram, reader.errorString());
}

// Every choice given here has a value, so this overload never adds to missingChoices. Without
// withChoices a key row is recorded as having no correct choice, and a sheet row adds no tick.
void QuestionRowCheck::add(const Question &q, bool withChoices)
{
    std::array<std::optional<qint64>, 4> choices;
    for (size_t c = 0; c < choices.size(); ++c)
        choices[c] = (withChoices && q.correct[c]) ? 1 : 0;
    add(QString::number(q.id), choices, q.diagram);
}

// One check per table, built in tableSlot order so that of() can index m_checks the same way as
// the writer's inserts.
BankRowChecks::BankRowChecks(const QDir &exhibitFolder)
{
    for (int exam = 1; exam <= rules::kExamCount; ++exam)
        for (QuestionTable table : {QuestionTable::AnswerKey, QuestionTable::AnswerSheet})
            m_checks.emplace_back(tableName(exam, table), table, exhibitFolder);
}

QuestionRowCheck &BankRowChecks::of(int exam, QuestionTable table)
{
    return m_checks.at(tableSlot(exam, table));
}

const QuestionRowCheck &BankRowChecks::of(int exam, QuestionTable table) const
{
    return m_checks.at(tableSlot(exam, table));
}

namespace {

// Feeds every row of a question table to its check, in one pass: a large bank's long texts make
// every pass cost.
void checkRows(Database &db, QuestionRowCheck &check)
{
    auto stmt = db.prepare(QStringLiteral("SELECT ID, correctanswer1, correctanswer2, correctanswer3, "
                                          "correctanswer4, diagram1 FROM %1").arg(quoteIdentifier(check.table())));
    if (!stmt)
        return;
    while (stmt.value().step() == Statement::Step::Row) {
        std::array<std::optional<qint64>, 4> choices;
        for (int c = 0; c < 4; ++c)
            if (const QVariant value = stmt->value(1 + c); value.isValid())
                choices[size_t(c)] = value.toLongLong();
        check.add(stmt->value(0).toString(), choices, stmt->value(5).toString());
    }
}

// The checks of a bank; the rows' own from `rowsChecked`, or read here when it is null.
QStringList checkOpenedBank(Database &db, const QString &path, const BankRowChecks *rowsChecked)
{
    QStringList problems;
    auto problem = [&](const QString &table, const QString &text) {
        problems << QStringLiteral("%1, table %2: %3").arg(path, table, text);
    };

    // LIMIT 0 yields the column names without any row; names are lower-cased because SQLite
    // compares them without case. A failed prepare gives an empty set, so every field is then
    // reported missing.
    auto columnsOf = [&](const QString &table) -> QSet<QString> {
        QSet<QString> names;
        auto stmt = db.prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoteIdentifier(table)));
        if (stmt)
            for (int c = 0; c < stmt->columnCount(); ++c)
                names.insert(stmt->columnName(c).toLower());
        return names;
    };
    // Reports a missing table, or each missing field, and returns true only when the table has
    // them all.
    auto requireFields = [&](const QString &table, const QStringList &fields) {
        if (!db.hasTable(table)) {
            problem(table, QStringLiteral("the table is missing"));
            return false;
        }
        const QSet<QString> present = columnsOf(table);
        bool complete = true;
        for (const QString &field : fields)
            if (!present.contains(field.toLower())) {
                problem(table, QStringLiteral("the field %1 is missing").arg(field));
                complete = false;
            }
        return complete;
    };
    // -1 when the query cannot be run or gives no row, so a failed count shows as "holds -1
    // questions".
    auto scalar = [&](const QString &sql) -> qlonglong {
        auto stmt = db.prepare(sql);
        if (!stmt || stmt.value().step() != Statement::Step::Row)
            return -1;
        return stmt->value(0).toLongLong();
    };

    // The row count is checked only when the table and all its fields are present.
    if (requireFields(kInformationTable, kInformationFields)
        && scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(kInformationTable))) < 1)
        problem(kInformationTable, QStringLiteral("the table has no row"));

    // The exhibit folder is the bank's own folder. This set is filled only when the caller gives
    // no tallies of its own.
    BankRowChecks readHere(QFileInfo(path).absoluteDir());
    const BankRowChecks &checks = rowsChecked ? *rowsChecked : readHere;
    const QStringList choices = {QStringLiteral("correctanswer1"), QStringLiteral("correctanswer2"),
                                 QStringLiteral("correctanswer3"), QStringLiteral("correctanswer4")};
    for (int exam = 1; exam <= rules::kExamCount; ++exam) {
        const QString key = answerKeyTable(exam);
        const QString sheet = answerSheetTable(exam);
        const bool keyOk = requireFields(key, questionFields());
        const bool sheetOk = requireFields(sheet, questionFields());
        for (QuestionTable kind : {QuestionTable::AnswerKey, QuestionTable::AnswerSheet}) {
            if (!(kind == QuestionTable::AnswerKey ? keyOk : sheetOk))
                continue;
            const QString table = tableName(exam, kind);
            const qlonglong rows = scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table)));
            if (rows != rules::kQuestionsPerExam)
                problem(table, QStringLiteral("it holds %1 questions, not %2").arg(rows).arg(rules::kQuestionsPerExam));
            // With the caller's tallies no row is read here; the ones given are used as they
            // stand.
            if (!rowsChecked)
                checkRows(db, readHere.of(exam, kind));
            const QuestionRowCheck &check = checks.of(exam, kind);
            for (size_t c = 0; c < check.missingChoices().size(); ++c)
                if (const qint64 nulls = check.missingChoices()[c]; nulls > 0)
                    problem(table, QStringLiteral("%1 question(s) have no value in %2").arg(nulls).arg(choices.at(qsizetype(c))));
        }
        // The ID, tick and key row checks need both tables complete, so an incomplete sheet also
        // hides its key's row problems.
        if (!keyOk || !sheetOk)
            continue;
        const QString k = quoteIdentifier(key);
        const QString s = quoteIdentifier(sheet);
        // "IS NOT NULL" lets SQLite take the IDs from the ID index rather than from the table's
        // own pages; a NULL among them would also make every NOT IN unknown, and hide the rest.
        const QString onlyIn = QStringLiteral("SELECT count(*) FROM %1 WHERE ID NOT IN (SELECT ID FROM %2 WHERE ID IS NOT NULL)");
        // For example, key IDs {1, 2, 3} and sheet IDs {2, 3, 4} give onlyKey 1 and onlySheet 1.
        const qlonglong onlyKey = scalar(onlyIn.arg(k, s));
        const qlonglong onlySheet = scalar(onlyIn.arg(s, k));
        if (onlyKey > 0 || onlySheet > 0)
            problem(sheet, QStringLiteral("its IDs differ from those of %1 (%2 only in the key, %3 only in the sheet)")
                               .arg(key).arg(onlyKey).arg(onlySheet));
        if (const qint64 ticked = checks.of(exam, QuestionTable::AnswerSheet).ticked(); ticked > 0)
            problem(sheet, QStringLiteral("%1 question(s) still have ticks in them (run kestrum-bank reset)").arg(ticked));
        for (const QString &rowProblem : checks.of(exam, QuestionTable::AnswerKey).rowProblems())
            problem(key, rowProblem);
    }
    return problems;
}

} // namespace

// An empty list means no problem was found; a bank that cannot be opened gives its open error as
// the one entry.
QStringList checkBank(const QString &path, const QString &password)
{
    auto opened = Database::open(path, password, Database::Mode::ReadOnly);
    if (!opened)
        return {opened.message()};
    return checkOpenedBank(*opened.value(), path, nullptr);
}

// Same checks, but the choice, tick and row results come from the caller's rowsChecked.
QStringList checkBank(const QString &path, const QString &password, const BankRowChecks &rowsChecked)
{
    auto opened = Database::open(path, password, Database::Mode::ReadOnly);
    if (!opened)
        return {opened.message()};
    return checkOpenedBank(*opened.value(), path, &rowsChecked);
}

// Fails on the first of these: no such table (the name is looked up with db.tableName), columns
// that cannot be read, missing fields (all listed together), or rows with a NULL choice.
Status verifyQuestionTable(Database &db, const QString &table)
{
    const QString realName = db.tableName(table);
    const QString where = QStringLiteral("Cannot use %1: ").arg(db.describe());
    if (realName.isEmpty())
        return Status::failure(where + QStringLiteral("it has no table %1.").arg(table));
    const QString name = realName;
    auto stmt = db.prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoteIdentifier(realName)));
    if (!stmt)
        return Status::failure(where + QStringLiteral("table %1 cannot be read (%2).").arg(name, stmt.message()));
    QSet<QString> present;
    for (int c = 0; c < stmt->columnCount(); ++c)
        present.insert(stmt->columnName(c).toLower());
    QStringList missing;
    for (const QString &field : questionFields())
        if (!present.contains(field.toLower()))
            missing << field;
    if (!missing.isEmpty())
        return Status::failure(where + QStringLiteral("table %1 has no field %2.")
                                           .arg(name, missing.join(QStringLiteral(", "))));
    auto nulls = db.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE correctanswer1 IS NULL OR "
                                           "correctanswer2 IS NULL OR correctanswer3 IS NULL OR "
                                           "correctanswer4 IS NULL").arg(quoteIdentifier(realName)));
    // When the NULL count itself cannot be run, the table still passes.
    if (nulls && nulls.value().step() == Statement::Step::Row && nulls->value(0).toLongLong() > 0)
        return Status::failure(where + QStringLiteral("in table %1, %2 question(s) have a choice field "
                                                      "without a value.").arg(name).arg(nulls->value(0).toLongLong()));
    return Status::success();
}

// Verifies the sheet, then the key, and returns the first failure; then both are required to hold
// the same IDs, the count adding the IDs found in only one of them.
Status verifyExam(Database &db, int exam)
{
    const QString sheet = answerSheetTable(exam);
    const QString key = answerKeyTable(exam);
    for (const QString &table : {sheet, key})
        if (Status usable = verifyQuestionTable(db, table); !usable)
            return usable;
    // A NULL among the IDs would make every NOT IN unknown, and so hide the IDs that differ.
    auto stmt = db.prepare(QStringLiteral("SELECT (SELECT count(*) FROM %1 WHERE ID NOT IN (SELECT ID FROM %2 WHERE ID IS NOT NULL)) + "
                                          "(SELECT count(*) FROM %2 WHERE ID NOT IN (SELECT ID FROM %1 WHERE ID IS NOT NULL))")
                               .arg(quoteIdentifier(sheet), quoteIdentifier(key)));
    if (!stmt || stmt.value().step() != Statement::Step::Row)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(db.describe(), db.lastError()));
    if (const qlonglong differ = stmt->value(0).toLongLong(); differ > 0)
        return Status::failure(QStringLiteral("Cannot use %1: the answer sheet %2 and the answer key %3 do not "
                                              "hold the same questions (%4 question(s) are in only one of them).")
                                   .arg(db.describe(), sheet, key).arg(differ));
    return Status::success();
}

// Clears every choice in every exam's sheet in one transaction, so either all sheets are cleared
// or, after the ROLLBACK, none.
Status resetAnswerSheets(const QString &path, const QString &password)
{
    auto opened = Database::open(path, password);
    if (!opened)
        return opened.status();
    Database &db = *opened.value();
    QString sql = QStringLiteral("BEGIN;");
    for (int exam = 1; exam <= rules::kExamCount; ++exam)
        sql += QStringLiteral("UPDATE %1 SET correctanswer1 = 0, correctanswer2 = 0, correctanswer3 = 0, "
                              "correctanswer4 = 0;").arg(quoteIdentifier(answerSheetTable(exam)));
    sql += QStringLiteral("COMMIT;");
    if (Status status = db.exec(sql); !status) {
        (void)db.exec(QStringLiteral("ROLLBACK"));
        return Status::failure(QStringLiteral("Cannot reset %1: %2").arg(db.describe(), status.message()));
    }
    return Status::success();
}

// Tests whether this database can be written: BEGIN IMMEDIATE takes the write lock at once, so a
// read-only file or one held by another writer fails here, and a real header change then proves
// the write.
Status verifyAnswersCanBeStored(Database &db)
{
    // The change is to the file's header alone: one small page that stays in memory until the
    // rollback, so the file is never written. (A question row can be large enough to be written
    // out before the rollback, which then writes it back, encrypted afresh.)
    qint64 next = 0;
    {
        auto version = db.prepare(QStringLiteral("PRAGMA user_version"));
        if (!version || version.value().step() != Statement::Step::Row)
            return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(db.describe(), db.lastError()));
        next = version->value(0).toLongLong() + 1;
    }
    Status written = db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (written) {
        written = db.exec(QStringLiteral("PRAGMA user_version = %1").arg(next));
        (void)db.exec(QStringLiteral("ROLLBACK")); // taken back whatever happened
    }
    if (!written)
        return Status::failure(QStringLiteral("Your answers cannot be stored in %1: %2.")
                                   .arg(db.describe(), written.message()));
    return Status::success();
}

// Counts sheet rows with at least one non-zero choice; a row whose choices are all NULL or 0 is
// not counted.
Expected<qint64> tickedQuestions(Database &db, int exam)
{
    auto stmt = db.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE correctanswer1 <> 0 OR correctanswer2 <> 0 "
                                          "OR correctanswer3 <> 0 OR correctanswer4 <> 0")
                               .arg(quoteIdentifier(answerSheetTable(exam))));
    if (!stmt || stmt.value().step() != Statement::Step::Row)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(db.describe(), db.lastError()));
    return stmt->value(0).toLongLong();
}

} // namespace bank
