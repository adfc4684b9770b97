// Writing an Access bank over into the program's own format: the import to a new file, and the
// conversion in place that keeps the original beside the new bank.

#include "bank/accessbank.h"

#include "bank/accessreader.h"
#include "bank/database.h"
#include "bank/sidedata.h"
#include "bank/settings.h"
#include "bank/statements.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bank {

namespace {

QString systemError(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

qlonglong scalar(Database &db, const QString &sql)
{
    auto stmt = db.prepare(sql);
    if (!stmt || stmt.value().step() != Statement::Step::Row)
        return -1;
    return stmt->value(0).toLongLong();
}

// How many questions a writer put in each table: per exam the key's, then the sheet's.
using TableCounts = std::array<qlonglong, size_t(rules::kExamCount) * 2>;

// Whether the written bank opens with the key and holds every table with the rows that were
// written (counted on the ID indexes, without a pass over the long texts). Whether it is a bank
// the program can use is then for checkBank to say, as `check` does.
Status verifyWritten(const QString &path, const QString &password, const TableCounts &expected, qlonglong exhibitTexts)
{
    auto opened = Database::open(path, password, Database::Mode::ReadOnly);
    if (!opened)
        return opened.status();
    Database &db = *opened.value();
    auto rows = [&](const QString &table) {
        return scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table)));
    };
    if (rows(QStringLiteral("Test Information")) != 1)
        return Status::failure(QStringLiteral("table \"Test Information\" does not hold its row"));
    for (int exam = 1; exam <= rules::kExamCount; ++exam) {
        const size_t e = size_t(exam - 1);
        if (rows(answerKeyTable(exam)) != expected[e * 2] || rows(answerSheetTable(exam)) != expected[e * 2 + 1])
            return Status::failure(QStringLiteral("the tables of exam %1 do not hold the questions written").arg(exam));
    }
    if (exhibitTexts > 0 && rows(kExhibitsTable) != exhibitTexts)
        return Status::failure(QStringLiteral("table %1 does not hold the exhibit texts written").arg(kExhibitsTable));
    return Status::success();
}

// Hands the questions read on one thread to the thread that writes them, a batch at a time. Only
// a few batches wait at once, so what is held in memory does not grow with the bank.
class QuestionQueue
{
public:
    struct Batch
    {
        bool hasInformation = false;
        TestInformation information;
        int exam = 0;
        QuestionTable table = QuestionTable::AnswerKey;
        std::vector<QuestionRow> questions;
        std::vector<std::pair<QString, QString>> exhibitTexts; // picture name, text
    };

    // Waits while the queue is full; false once the writer has stopped. The batches the writer
    // gave back are freed here, on the reading thread, which has time to spare.
    bool push(Batch &&batch)
    {
        std::deque<Batch> written; // made before the lock, so freed after it is released
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || m_batches.size() < kWaitingBatches; });
        written.swap(m_written);
        if (m_stopped)
            return false;
        m_batches.push_back(std::move(batch));
        m_changed.notify_all();
        return true;
    }
    void giveBack(Batch &&batch)
    {
        const std::lock_guard lock(m_mutex);
        m_written.push_back(std::move(batch));
    }
    // Waits for the next batch; none once the reader has finished and every batch is taken, or
    // at once when the read failed.
    std::optional<Batch> pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_finished || !m_batches.empty(); });
        if (m_failed || m_batches.empty())
            return std::nullopt;
        Batch batch = std::move(m_batches.front());
        m_batches.pop_front();
        m_changed.notify_all();
        return batch;
    }
    void finish(bool failed)
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_failed = failed;
        m_changed.notify_all();
    }
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    static constexpr size_t kWaitingBatches = 8;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    std::deque<Batch> m_written;
    bool m_finished = false;
    bool m_failed = false;
    bool m_stopped = false;
};

// The reading side: checks each question as the bank's check would check it once written, makes
// it ready for the writer, and passes the questions on in batches.
class QueueSink : public AccessBankSink
{
public:
    QueueSink(QuestionQueue &queue, BankRowChecks &checks) : m_queue(queue), m_checks(checks) {}

    Status information(const TestInformation &information) override
    {
        QuestionQueue::Batch batch;
        batch.hasInformation = true;
        batch.information = information;
        return m_queue.push(std::move(batch)) ? Status::success() : stopped();
    }
    Status question(int exam, QuestionTable table, Question &&question) override
    {
        if (!m_batch.questions.empty() && (m_batch.exam != exam || m_batch.table != table))
            if (Status sent = flush(); !sent)
                return sent;
        m_checks.of(exam, table).add(question, true);
        m_batch.exam = exam;
        m_batch.table = table;
        m_batch.questions.push_back(QuestionRow::from(question, true, true));
        return m_batch.questions.size() < kBatchSize ? Status::success() : flush();
    }
    // The texts come after every question: they go to the writer with the last batch.
    Status exhibitText(const QString &diagram, const QString &text) override
    {
        m_batch.exhibitTexts.emplace_back(diagram, text);
        return Status::success();
    }
    Status flush()
    {
        if (m_batch.questions.empty() && m_batch.exhibitTexts.empty())
            return Status::success();
        QuestionQueue::Batch batch = std::move(m_batch);
        m_batch = {};
        m_batch.questions.reserve(kBatchSize);
        return m_queue.push(std::move(batch)) ? Status::success() : stopped();
    }

private:
    static constexpr size_t kBatchSize = 128;
    static Status stopped() { return Status::failure(QStringLiteral("the writing stopped")); }

    QuestionQueue &m_queue;
    BankRowChecks &m_checks;
    QuestionQueue::Batch m_batch;
};

struct Converted
{
    int questions = 0;
    QStringList findings;
};

// Reads the Access bank and writes it into `temporary`, an empty file made for it: the reader on
// a thread of its own, the writer on this one, so that the two overlap. The bank is then verified,
// flushed to the disk and checked as `check` checks a bank, its rows as they were written. A
// refusal of the reader comes back as it is, a failure to write after `where`; `temporary` is
// removed on failure.
Expected<Converted> readAndWrite(const QString &accessPath, const QString &temporary, const QString &password,
                                 const QString &where)
{
    auto created = BankWriter::createIn(temporary, password);
    if (!created)
        return Status::failure(where + created.message());
    BankWriter &writer = *created.value();

    BankRowChecks checks(QFileInfo(temporary).absoluteDir());
    QuestionQueue queue;
    Status read = Status::success();
    std::thread reader;
    try {
        reader = std::thread([&] {
            QueueSink sink(queue, checks);
            read = readAccessBankInProcess(accessPath, sink);
            if (read)
                read = sink.flush();
            queue.finish(!read);
        });
    } catch (const std::system_error &error) {
        return Status::failure(where + QString::fromLocal8Bit(error.what()));
    }

    Status written = Status::success();
    TableCounts counts{};
    qlonglong exhibitTexts = 0;
    while (auto batch = queue.pop()) {
        if (batch->hasInformation)
            written = writer.information(batch->information);
        for (const QuestionRow &row : batch->questions) {
            if (!written)
                break;
            written = writer.question(batch->exam, batch->table, row);
            ++counts[size_t(batch->exam - 1) * 2 + (batch->table == QuestionTable::AnswerKey ? 0 : 1)];
        }
        for (const auto &[diagram, text] : batch->exhibitTexts) {
            if (!written)
                break;
            written = writer.exhibitText(diagram, text);
            ++exhibitTexts;
        }
        if (!written) {
            queue.stop();
            break;
        }
        queue.giveBack(std::move(*batch));
    }
    reader.join();
    // A writer that failed stopped the reader too: its failure is the one to tell.
    if (!written)
        return Status::failure(where + written.message());
    if (!read)
        return read;
    if (Status committed = writer.commit(); !committed)
        return Status::failure(where + committed.message());

    if (Status verified = verifyWritten(temporary, password, counts, exhibitTexts); !verified) {
        QFile::remove(temporary);
        return Status::failure(where + QStringLiteral("the new bank failed its check: %1").arg(verified.message()));
    }
    Converted converted;
    for (int exam = 1; exam <= rules::kExamCount; ++exam)
        converted.questions += int(counts[size_t(exam - 1) * 2]);
    converted.findings = checkBank(temporary, password, checks);
    return converted;
}

// Reads the Access bank and writes it into `temporary` (an empty file made for it), verified,
// flushed and checked, all in the Access reader: the contents never travel between processes.
// Gives the number of questions and what the check found, said of the bank it will become at
// `bankPath`. On failure `temporary` is gone.
Expected<ImportReport> writeConverted(const QString &accessPath, const QString &temporary, const QString &bankPath,
                                      const QString &password, const QString &where)
{
    QByteArray input; // the password on the reader's standard input, not on its command line
    {
        QDataStream stream(&input, QIODevice::WriteOnly);
        stream << password << where;
    }
    auto received = runAccessReader(accessPath, {QStringLiteral("convert"), accessPath, temporary}, input,
                                    readerTimeLimit(accessPath));
    if (!received) {
        QFile::remove(temporary);
        return received.status();
    }
    QDataStream in(received.value());
    bool ok = false;
    QString message;
    ImportReport report;
    in >> ok >> message;
    if (ok)
        in >> report.questions >> report.findings;
    if (in.status() != QDataStream::Ok) {
        ok = false;
        message = where + QStringLiteral("the conversion stopped without an answer.");
    }
    if (!ok) {
        QFile::remove(temporary);
        return Status::failure(message);
    }
    for (QString &finding : report.findings)
        if (finding.startsWith(temporary))
            finding.replace(0, temporary.size(), bankPath);
    return report;
}

// The new bank is made beside its final name; a folder that cannot take it is said so plainly,
// before anything is read.
Status folderWritable(const QString &path, const QString &where)
{
    const QString folder = folderOf(path);
    if (::access(nativePath(folder).constData(), W_OK | X_OK) != 0)
        return Status::failure(where + QStringLiteral("the folder '%1' cannot be written (%2), so the new bank cannot "
                                                      "be made in it.").arg(folder, systemError()));
    return Status::success();
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa{}, sb{};
    return ::stat(nativePath(a).constData(), &sa) == 0 && ::stat(nativePath(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Copies a file where hard links cannot be made: to a temporary name of its own, flushed, then
// named, never in place of a file that is there.
Status copyDurably(const QString &from, const QString &to)
{
    removeLeftFiles(to + QStringLiteral(".partial-"));
    auto partial = createUniqueFile(to + QStringLiteral(".partial-"));
    if (!partial)
        return partial.status();
    QFile source(from);
    QFile target(partial.value());
    bool copied = source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly);
    while (copied && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        copied = !chunk.isEmpty() && target.write(chunk) == chunk.size();
    }
    copied = copied && target.flush();
    (void)target.setPermissions(source.permissions()); // where the file system keeps them (not vfat)
    target.close();
    Status status = copied ? syncToDisk(partial.value()) : Status::failure(QStringLiteral("cannot copy it to %1").arg(to));
    if (status)
        status = placeWithoutReplacing(partial.value(), to);
    if (!status)
        QFile::remove(partial.value());
    return status;
}

// A test seam: TOLLVANE_CONVERSION_STOP_AFTER=N ends the process at once after step N of the
// conversion, as a kill there would.
void stopAfterStep(int step)
{
    static const int stopAfter = qEnvironmentVariableIntValue("TOLLVANE_CONVERSION_STOP_AFTER");
    if (step == stopAfter)
        ::_exit(kConversionStopExitCode);
}

} // namespace

Expected<ImportReport> importAccessBank(const QString &accessPath, const QString &bankPath, const QString &password,
                                        Overwrite overwrite)
{
    const QString where = QStringLiteral("Cannot import '%1' to '%2': ").arg(accessPath, bankPath);
    if (Status usable = checkBankPassword(password); !usable)
        return Status::failure(where + usable.message());
    if (QFileInfo::exists(bankPath)) {
        if (sameFile(accessPath, bankPath))
            return Status::failure(where + QStringLiteral("the bank would take the place of the Access file itself."));
        if (overwrite == Overwrite::Refuse)
            return Status::failure(where + QStringLiteral("'%1' already exists.").arg(bankPath));
        if (QFileInfo(bankPath).isDir())
            return Status::failure(where + QStringLiteral("'%1' is a folder.").arg(bankPath));
    }
    if (Status writable = folderWritable(bankPath, where); !writable)
        return writable;
    if (Status access = checkAccessFile(accessPath); !access)
        return access;
    // A name of its own, never one that is there (the Access file's, say).
    removeLeftFiles(bankPath + QStringLiteral(".importing-"));
    auto temporary = createUniqueFile(bankPath + QStringLiteral(".importing-"));
    if (!temporary)
        return Status::failure(where + temporary.message() + QLatin1Char('.'));
    auto report = writeConverted(accessPath, temporary.value(), bankPath, password, where);
    if (!report)
        return report.status();
    // Without Replace the bank takes a name that no file has: one that has appeared meanwhile is
    // not replaced.
    Status placed = Status::success();
    if (overwrite == Overwrite::Replace) {
        if (::rename(nativePath(temporary.value()).constData(), nativePath(bankPath).constData()) != 0)
            placed = Status::failure(systemError());
    } else {
        placed = placeWithoutReplacing(temporary.value(), bankPath);
    }
    if (!placed) {
        QFile::remove(temporary.value());
        return Status::failure(where + placed.message() + QLatin1Char('.'));
    }
    if (Status synced = syncToDisk(folderOf(bankPath), true); !synced) {
        if (overwrite == Overwrite::Replace)
            return Status::failure(where + QStringLiteral("the new bank has taken the place of '%1', but its folder could "
                                                          "not be flushed to the disk (%2): it may not survive a power "
                                                          "failure.").arg(bankPath, synced.message()));
        QFile::remove(bankPath); // the name this import gave, to no file but its own
        return Status::failure(where + QStringLiteral("the folder could not be flushed to the disk (%1), so the new bank "
                                                      "was not kept.").arg(synced.message()));
    }
    return report;
}

QString keptAccessName(const QString &bankPath)
{
    const QFileInfo info(bankPath);
    const QString suffix = info.suffix();
    const QString name = info.completeBaseName() + QStringLiteral("-access")
                       + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return bankPath.left(bankPath.lastIndexOf(QLatin1Char('/')) + 1) + name; // in the same folder, named alike
}

Expected<ImportReport> convertAccessBank(const QString &bankPath, const QString &password)
{
    const QString kept = keptAccessName(bankPath);
    const QString where = QStringLiteral("Cannot convert '%1': ").arg(bankPath);
    if (Status usable = checkBankPassword(password); !usable)
        return Status::failure(where + usable.message());
    if (!isAccessFile(bankPath))
        return Status::failure(where + QStringLiteral("it is not an Access database."));

    // A file under the kept name is the original itself when an earlier conversion was stopped
    // after keeping it; anything else there is not ours to replace.
    bool keptAlready = false;
    if (QFileInfo::exists(kept)) {
        keptAlready = sameFile(kept, bankPath) || hashOf(kept) == hashOf(bankPath);
        if (!keptAlready)
            return Status::failure(where + QStringLiteral("the original would be kept as '%1', but a different file of "
                                                          "that name is already there. Move it away and try again.")
                                               .arg(kept));
    }

    if (Status writable = folderWritable(bankPath, where); !writable)
        return writable;

    // Step 1: the new bank, written beside the original under a name of its own, verified,
    // flushed to the disk, and checked as `check` does (what it finds is reported, not fatal: it
    // is the Access bank's content as it was).
    removeLeftFiles(bankPath + QStringLiteral(".converting-"));
    auto temporary = createUniqueFile(bankPath + QStringLiteral(".converting-"));
    if (!temporary)
        return Status::failure(where + temporary.message() + QLatin1Char('.'));
    auto report = writeConverted(bankPath, temporary.value(), bankPath, password, where);
    if (!report)
        return report.status();
    const QString folder = folderOf(bankPath);
    const auto unflushed = [&where](const Status &synced) {
        return Status::failure(where + QStringLiteral("the folder could not be flushed to the disk (%1), so nothing was "
                                                      "changed.").arg(synced.message()));
    };
    if (Status synced = syncToDisk(folder, true); !synced) {
        QFile::remove(temporary.value());
        return unflushed(synced);
    }
    stopAfterStep(1);

    // Step 2: the original also under the kept name (a second name for the same file), so that
    // it is never without a name.
    bool keptNow = false;
    if (!keptAlready) {
        if (::link(nativePath(bankPath).constData(), nativePath(kept).constData()) != 0) {
            const int error = errno;
            Status copied = Status::failure(systemError(error));
            if (error == EPERM || error == EMLINK || error == EOPNOTSUPP || error == ENOSYS)
                copied = copyDurably(bankPath, kept); // no hard links here
            if (!copied) {
                QFile::remove(temporary.value());
                return Status::failure(where + QStringLiteral("cannot keep the original as '%1': %2.")
                                                   .arg(kept, copied.message()));
            }
        }
        keptNow = true;
        if (Status synced = syncToDisk(folder, true); !synced) {
            QFile::remove(kept);
            QFile::remove(temporary.value());
            return unflushed(synced);
        }
    }
    stopAfterStep(2);

    // Step 3: the new bank takes the bank's name, in one rename.
    if (::rename(nativePath(temporary.value()).constData(), nativePath(bankPath).constData()) != 0) {
        const QString error = systemError();
        if (keptNow)
            QFile::remove(kept);
        QFile::remove(temporary.value());
        return Status::failure(where + QStringLiteral("cannot put the new bank in its place: %1.").arg(error));
    }
    // Whichever way a power failure leaves the names, the bank's name holds the original or the
    // new bank, and the original is kept: but the conversion may have to be done again.
    if (Status synced = syncToDisk(folder, true); !synced)
        return Status::failure(QStringLiteral("'%1' was converted and the original kept as '%2', but the folder could "
                                              "not be flushed to the disk (%3): after a power failure the original may "
                                              "be back under the bank's name.").arg(bankPath, kept, synced.message()));
    stopAfterStep(3);
    return report;
}

QByteArray convertForParent(const QString &accessPath, const QString &newBank, const QByteArray &input)
{
    QString password;
    QString where;
    QDataStream in(input);
    in >> password >> where;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    if (in.status() != QDataStream::Ok) {
        QFile::remove(newBank);
        out << false << QStringLiteral("Cannot import '%1': the Access reader was given no password.").arg(accessPath);
        return bytes;
    }
    const auto converted = readAndWrite(accessPath, newBank, password, where);
    out << converted.ok() << converted.message();
    if (converted)
        out << converted->questions << converted->findings;
    return bytes;
}

} // namespace bank
