// Writing an Access bank over into the program's own format: the import to a new file, and the
// conversion in place that keeps the original beside the new bank.

#include "bank/accessbank.h"

#include "bank/database.h"
#include "bank/statements.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

qlonglong scalar(Database &db, const QString &sql)
{
    auto stmt = db.prepare(sql);
    if (!stmt || stmt.value().step() != Statement::Step::Row)
        return -1;
    return stmt->value(0).toLongLong();
}

// Whether the written bank opens with the key and holds every table with the rows that were read
// (counted on the ID indexes, without a pass over the long texts). Whether it is a bank the
// program can use is then for checkBank to say, as `check` does: its passes over every table read
// and authenticate every page of the file.
Status verifyWritten(const QString &path, const QString &password, const BankContents &expected)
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
        const qlonglong sheetRows = qlonglong(expected.answerSheets ? (*expected.answerSheets)[e].size()
                                                                   : expected.exams[e].size());
        if (rows(answerKeyTable(exam)) != qlonglong(expected.exams[e].size()) || rows(answerSheetTable(exam)) != sheetRows)
            return Status::failure(QStringLiteral("the tables of exam %1 do not hold the questions written").arg(exam));
    }
    return Status::success();
}

// What `check` says of the bank at `temporary`, named as it will be once it is at `bankPath`.
QStringList checkAs(const QString &temporary, const QString &bankPath, const QString &password)
{
    QStringList findings = checkBank(temporary, password);
    for (QString &finding : findings)
        if (finding.startsWith(temporary))
            finding.replace(0, temporary.size(), bankPath);
    return findings;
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

// Reads the Access bank and writes it to `temporary`, verified and flushed, all in the child
// process the reader runs in: the contents never travel between processes; then checks it as
// `check` checks the bank it will become at `bankPath`. Gives the number of questions and what
// the check found; a refusal of the reader as it is, a failure to write after `where`. Nothing is
// left at `temporary` on failure.
Expected<ImportReport> writeConverted(const QString &accessPath, const QString &temporary, const QString &bankPath,
                                      const QString &password, const QString &where)
{
    if (Status access = checkAccessFile(accessPath); !access)
        return access;
    auto received = runIsolated(accessPath, [&] {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        auto contents = readAccessBankInProcess(accessPath);
        if (!contents) {
            out << false << contents.message();
            return bytes;
        }
        const Status written = writeVerified(temporary, password, contents.value());
        out << written.ok() << (written ? QString() : where + written.message()) << countQuestions(contents.value());
        return bytes;
    });
    if (!received) {
        removeLeftovers(temporary);
        return received.status();
    }
    QDataStream in(received.value());
    bool ok = false;
    QString message;
    int questions = 0;
    in >> ok >> message;
    if (ok)
        in >> questions;
    if (in.status() != QDataStream::Ok) {
        ok = false;
        message = where + QStringLiteral("the conversion stopped without an answer.");
    }
    if (!ok) {
        removeLeftovers(temporary);
        return Status::failure(message);
    }
    ImportReport report;
    report.questions = questions;
    report.findings = checkAs(temporary, bankPath, password);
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
    if (Status writable = folderWritable(bankPath, where); !writable)
        return writable;
    const QString temporary = bankPath + QStringLiteral(".importing");
    auto report = writeConverted(accessPath, temporary, bankPath, password, where);
    if (!report)
        return report.status();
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

    // Step 1: the new bank, written beside the original under a temporary name, verified,
    // flushed to the disk, and checked as `check` does (what it finds is reported, not fatal: it
    // is the Access bank's content as it was).
    const QString temporary = bankPath + QStringLiteral(".converted");
    auto report = writeConverted(bankPath, temporary, bankPath, password, where);
    if (!report)
        return report.status();
    const QString folder = folderOf(bankPath);
    syncToDisk(folder, true);
    stopAfterStep(1);

    // Step 2: the original also under the kept name (a second name for the same file), so that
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
    stopAfterStep(2);

    // Step 3: the new bank takes the bank's name, in one rename.
    if (::rename(nativePath(temporary).constData(), nativePath(bankPath).constData()) != 0) {
        const QString error = systemError();
        if (keptNow)
            QFile::remove(kept);
        removeLeftovers(temporary);
        return Status::failure(where + QStringLiteral("cannot put the new bank in its place: %1.").arg(error));
    }
    syncToDisk(folder, true);
    stopAfterStep(3);
    return report;
}

} // namespace bank
