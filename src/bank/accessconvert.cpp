// Writing an Access bank over into the program's own format: the import to a new file, and the
// conversion in place that keeps the original beside the new bank.

#include "accessbank.h"

#include "database.h"
#include "statements.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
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

// Flushes a file, or a folder's list of names, to the disk.
bool syncToDisk(const QString &path, bool folder)
{
    const int fd = ::open(nativePath(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

void removeLeftovers(const QString &temporary)
{
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral(".partial")); // writeBank's own temporary name
}

bool sameQuestion(const Question &a, const Question &b)
{
    return a.id == b.id && a.question == b.question && a.answers == b.answers && a.correct == b.correct
        && a.explanation == b.explanation && a.diagram == b.diagram;
}

// Whether a question table of the written bank holds exactly the given rows.
Status compareTable(Database &db, const QString &table, const std::vector<Question> &expected)
{
    auto stmt = db.prepare(QStringLiteral("SELECT %1 FROM %2").arg(questionFields().join(QStringLiteral(", ")),
                                                                    quoteIdentifier(table)));
    if (!stmt)
        return Status::failure(QStringLiteral("table %1 cannot be read back: %2").arg(table, stmt.message()));
    QHash<qint64, const Question *> byId;
    for (const Question &q : expected)
        byId.insert(q.id, &q);
    qsizetype rows = 0;
    Statement::Step step;
    while ((step = stmt.value().step()) == Statement::Step::Row) {
        Question q;
        q.id = stmt->value(0).toLongLong();
        q.question = stmt->value(1).toString();
        for (int k = 0; k < 4; ++k) {
            q.answers[size_t(k)] = stmt->value(2 + k).toString();
            q.correct[size_t(k)] = stmt->value(6 + k).toLongLong() != 0;
        }
        q.explanation = stmt->value(10).toString();
        q.diagram = stmt->value(11).toString();
        const Question *want = byId.value(q.id);
        if (!want || !sameQuestion(*want, q))
            return Status::failure(QStringLiteral("table %1, question ID %2 does not read back as it was written")
                                       .arg(table).arg(q.id));
        ++rows;
    }
    if (step == Statement::Step::Error)
        return Status::failure(QStringLiteral("table %1 cannot be read back: %2").arg(table, stmt->lastError()));
    if (rows != qsizetype(expected.size()))
        return Status::failure(QStringLiteral("table %1 reads back %2 questions, not %3")
                                   .arg(table).arg(rows).arg(expected.size()));
    return Status::success();
}

// Reads the written bank back and compares it with what was read from the Access file, then
// checks every exam as the program does before it uses one.
Status verifyWritten(const QString &path, const QString &password, const BankContents &expected)
{
    auto opened = Database::open(path, password, Database::Mode::ReadOnly);
    if (!opened)
        return opened.status();
    Database &db = *opened.value();
    auto info = readBank(path, password);
    if (!info)
        return info.status();
    const TestInformation &a = info->information;
    const TestInformation &b = expected.information;
    if (a.testName != b.testName || a.authorName != b.authorName || a.copyrightDate != b.copyrightDate
        || a.testDescription != b.testDescription || a.testDisclaimer != b.testDisclaimer
        || a.numberOfQuestions != b.numberOfQuestions)
        return Status::failure(QStringLiteral("table \"Test Information\" does not read back as it was written"));
    for (int exam = 1; exam <= kExamCount; ++exam) {
        const size_t e = size_t(exam - 1);
        if (Status same = compareTable(db, answerKeyTable(exam), expected.exams[e]); !same)
            return same;
        const std::vector<Question> &sheet = expected.answerSheets ? (*expected.answerSheets)[e] : expected.exams[e];
        if (expected.answerSheets)
            if (Status same = compareTable(db, answerSheetTable(exam), sheet); !same)
                return same;
        if (Status usable = verifyExam(db, exam); !usable)
            return usable;
    }
    return Status::success();
}

int countQuestions(const BankContents &contents)
{
    int questions = 0;
    for (const auto &exam : contents.exams)
        questions += int(exam.size());
    return questions;
}

// Writes the bank to `temporary`, reads it back, and flushes it to the disk.
Status writeVerified(const QString &temporary, const QString &password, const BankContents &contents)
{
    removeLeftovers(temporary);
    if (Status written = writeBank(temporary, password, contents); !written)
        return written;
    if (Status verified = verifyWritten(temporary, password, contents); !verified) {
        removeLeftovers(temporary);
        return Status::failure(QStringLiteral("the new bank failed its check: %1").arg(verified.message()));
    }
    if (!syncToDisk(temporary, false)) {
        const QString error = systemError();
        removeLeftovers(temporary);
        return Status::failure(QStringLiteral("cannot flush %1 to the disk: %2").arg(temporary, error));
    }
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

// Copies a file where hard links cannot be made: to a temporary name, flushed, then named.
Status copyDurably(const QString &from, const QString &to)
{
    const QString partial = to + QStringLiteral(".partial");
    QFile::remove(partial);
    if (!QFile::copy(from, partial))
        return Status::failure(QStringLiteral("cannot copy it to %1").arg(to));
    if (!syncToDisk(partial, false) || QFileInfo::exists(to)
        || ::rename(nativePath(partial).constData(), nativePath(to).constData()) != 0) {
        QFile::remove(partial);
        return Status::failure(QStringLiteral("cannot copy it to %1").arg(to));
    }
    return Status::success();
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
    if (QFileInfo::exists(bankPath)) {
        if (sameFile(accessPath, bankPath))
            return Status::failure(where + QStringLiteral("the bank would take the place of the Access file itself."));
        if (overwrite == Overwrite::Refuse)
            return Status::failure(where + QStringLiteral("'%1' already exists.").arg(bankPath));
        if (QFileInfo(bankPath).isDir())
            return Status::failure(where + QStringLiteral("'%1' is a folder.").arg(bankPath));
    }
    auto contents = readAccessBank(accessPath);
    if (!contents)
        return contents.status();

    const QString temporary = bankPath + QStringLiteral(".importing");
    if (Status written = writeVerified(temporary, password, contents.value()); !written)
        return Status::failure(where + written.message());
    // Without Replace the new name is made as a link, which fails rather than replace a file that
    // has appeared meanwhile.
    const bool placed = overwrite == Overwrite::Replace
                            ? ::rename(nativePath(temporary).constData(), nativePath(bankPath).constData()) == 0
                            : ::link(nativePath(temporary).constData(), nativePath(bankPath).constData()) == 0;
    const QString error = systemError();
    removeLeftovers(temporary);
    if (!placed)
        return Status::failure(where + error + QLatin1Char('.'));
    syncToDisk(folderOf(bankPath), true);

    ImportReport report;
    report.questions = countQuestions(contents.value());
    report.findings = checkBank(bankPath, password);
    return report;
}

QString keptAccessName(const QString &bankPath)
{
    const QFileInfo info(bankPath);
    const QString suffix = info.suffix();
    const QString name = info.completeBaseName() + QStringLiteral("-access")
                       + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return info.dir().filePath(name);
}

Expected<ImportReport> convertAccessBank(const QString &bankPath, const QString &password)
{
    const QString kept = keptAccessName(bankPath);
    const QString where = QStringLiteral("Cannot convert '%1': ").arg(bankPath);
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

    auto contents = readAccessBank(bankPath);
    if (!contents)
        return contents.status();

    // Step 1: the new bank, written beside the original under a temporary name.
    const QString temporary = bankPath + QStringLiteral(".converted");
    removeLeftovers(temporary);
    if (Status written = writeBank(temporary, password, contents.value()); !written) {
        removeLeftovers(temporary);
        return Status::failure(where + written.message());
    }
    stopAfterStep(1);

    // Step 2: read back, compared, checked and flushed to the disk.
    if (Status verified = verifyWritten(temporary, password, contents.value()); !verified) {
        removeLeftovers(temporary);
        return Status::failure(where + QStringLiteral("the new bank failed its check: %1").arg(verified.message()));
    }
    if (!syncToDisk(temporary, false)) {
        const QString error = systemError();
        removeLeftovers(temporary);
        return Status::failure(where + QStringLiteral("cannot flush the new bank to the disk: %1.").arg(error));
    }
    const QString folder = folderOf(bankPath);
    syncToDisk(folder, true);
    stopAfterStep(2);

    // Step 3: the original also under the kept name (a second name for the same file), so that
    // it is never without a name.
    bool keptNow = false;
    if (!keptAlready) {
        if (::link(nativePath(bankPath).constData(), nativePath(kept).constData()) != 0) {
            const int error = errno;
            Status copied = Status::failure(systemError(error));
            if (error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP)
                copied = copyDurably(bankPath, kept); // no hard links here
            if (!copied) {
                removeLeftovers(temporary);
                return Status::failure(where + QStringLiteral("cannot keep the original as '%1': %2.")
                                                   .arg(kept, copied.message()));
            }
        }
        keptNow = true;
        syncToDisk(folder, true);
    }
    stopAfterStep(3);

    // Step 4: the new bank takes the bank's name, in one rename.
    if (::rename(nativePath(temporary).constData(), nativePath(bankPath).constData()) != 0) {
        const QString error = systemError();
        if (keptNow)
            QFile::remove(kept);
        removeLeftovers(temporary);
        return Status::failure(where + QStringLiteral("cannot put the new bank in its place: %1.").arg(error));
    }
    syncToDisk(folder, true);
    stopAfterStep(4);

    ImportReport report;
    report.questions = countQuestions(contents.value());
    report.findings = checkBank(bankPath, password);
    return report;
}

} // namespace bank
