#include "launcher/usercopy.h"

#include "bank/bankfile.h"
#include "bank/database.h"
#include "bank/examrules.h"
#include "bank/settings.h"
#include "bank/statements.h"
#include "launcher/fingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// What to do about a folder that cannot be made or written, by the reason the system gave.
QString advice(int error, bool making)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("The disk is full: free some space on it and start Tollvane again.");
    default:
        return making ? QStringLiteral("Make the folders above it writable, or set XDG_DATA_HOME to a folder that "
                                       "is, and start Tollvane again.")
                      : QStringLiteral("Make that folder writable, or set XDG_DATA_HOME to a folder that is, and "
                                       "start Tollvane again.");
    }
}

bank::Status folderProblem(const QString &what, const QString &folder, int error, bool making = false)
{
    return bank::Status::failure(QStringLiteral("Tollvane %1:\n%2\n(%3).\n\n%4")
                                     .arg(what, QDir::toNativeSeparators(folder), errorText(error),
                                          advice(error, making)));
}

// A temporary name beside a file: hidden, and ending in ".partial" so that a later start knows
// it for a leftover.
QString partialName(const QString &target)
{
    const QFileInfo info(target);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".partial"));
}

bool isLeftover(const QString &name)
{
    return name.startsWith(QLatin1Char('.'))
        && (name.endsWith(QLatin1String(".partial")) || name.endsWith(QLatin1String(".partial-journal")));
}

// Copies a file to `to`, flushed to the disk; the copy can be written by its owner whatever the
// original's mode. Returns 0 or the system's error number; a failed copy is removed.
int copyBytes(const QString &from, const QString &to)
{
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                error = errno;
            else if (put > 0)
                done += put;
        }
        if (error)
            break;
    }
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error)
        ::unlink(encoded(to).constData());
    return error;
}

// Puts a copy of `from` at `to` whole or not at all: written under a temporary name, then renamed.
int copyWhole(const QString &from, const QString &to)
{
    const QString partial = partialName(to);
    if (const int error = copyBytes(from, partial))
        return error;
    if (::rename(encoded(partial).constData(), encoded(to).constData()) != 0) {
        const int error = errno;
        ::unlink(encoded(partial).constData());
        return error;
    }
    return 0;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile x(a), y(b);
    if (x.size() != y.size() || !x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly))
        return false;
    while (!x.atEnd())
        if (x.read(65536) != y.read(65536))
            return false;
    return true;
}

int syncFolder(const QString &folder)
{
    return bank::syncToDisk(folder, true) ? 0 : errno;
}

// Makes a folder and those above it that are missing; 0 or the system's error number.
int makeFolder(const QString &path)
{
    struct stat info{};
    if (::stat(encoded(path).constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    const QString parent = QFileInfo(path).path();
    if (parent != path)
        if (const int error = makeFolder(parent))
            return error;
    if (::mkdir(encoded(path).constData(), 0755) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace

UserCopy::UserCopy(QString bundledFolder, QString copyFolder, QString password)
    : m_bundled(std::move(bundledFolder)), m_copy(std::move(copyFolder)), m_password(std::move(password))
{
}

UserCopy::~UserCopy()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

QString UserCopy::bankPath() const
{
    return QDir(m_copy).filePath(QString::fromLatin1(bank::kBankFileName));
}

bank::Status UserCopy::lock()
{
    // Not closed on exec: the program started in the launcher's place holds the lock until it ends.
    const QString path = QDir(m_copy).filePath(QString::fromLatin1(kLockFile));
    m_lock = ::open(encoded(path).constData(), O_RDWR | O_CREAT, 0644);
    if (m_lock < 0)
        return folderProblem(QStringLiteral("cannot write in the folder of your copy of the question bank"), m_copy,
                             errno);
    return bank::Status::success();
}

bank::Expected<CopyReport> UserCopy::prepare()
{
    if (const int error = makeFolder(m_copy))
        return folderProblem(QStringLiteral("cannot make the folder for your copy of the question bank"),
                             m_copy, error, true);
    // Writing into the folder is what the program does with every tick; a folder that cannot be
    // written is said here, not found out by the program half-way through an exam.
    if (::access(encoded(m_copy).constData(), W_OK) != 0)
        return folderProblem(QStringLiteral("cannot write in the folder of your copy of the question bank"), m_copy,
                             errno);
    if (bank::Status locked = lock(); !locked)
        return locked;

    CopyReport report;
    // Only one start at a time looks at the copy, and none while a program runs on it: another
    // start that holds the lock is copying or updating (wait for it), or its program is running
    // (start beside it, on the copy as it is).
    for (int attempt = 0;; ++attempt) {
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK)
            return folderProblem(QStringLiteral("cannot lock the folder of your copy of the question bank"), m_copy,
                                 errno);
        if (::flock(m_lock, LOCK_SH) != 0)
            return folderProblem(QStringLiteral("cannot lock the folder of your copy of the question bank"), m_copy,
                                 errno);
        if (QFileInfo::exists(bankPath())) {
            report.note = QStringLiteral("another Tollvane runs on %1: the copy is left as it is").arg(bankPath());
            return report;
        }
        if (attempt == 2)
            return bank::Status::failure(
                QStringLiteral("Tollvane found no question bank in the folder\n%1\nafter another start "
                               "tried to make it.\n\nStart Tollvane again.").arg(QDir::toNativeSeparators(m_copy)));
        ::flock(m_lock, LOCK_UN);
    }
    removeLeftovers();

    if (!QFileInfo::exists(bankPath())) {
        if (bank::Status copied = copyFirst(report); !copied)
            return copied;
    } else {
        const QString bundledBank = QDir(m_bundled).filePath(QString::fromLatin1(bank::kBankFileName));
        const auto bundled = questionFingerprint(bundledBank, m_password);
        if (!bundled) {
            report.note = QStringLiteral("the bundled bank cannot be read, so the copy is left as it is: %1")
                              .arg(bundled.message());
        } else if (const QByteArray recorded = recordedFingerprint(); recorded == bundled.value()) {
            report.note = QStringLiteral("%1 is up to date").arg(bankPath());
        } else if (const auto copy = questionFingerprint(bankPath(), m_password); !copy) {
            report.note = QStringLiteral("the copy is left as it is: %1").arg(copy.message());
        } else if (copy.value() == bundled.value()) {
            // The questions are the bundled bank's (a copy made before the fingerprint was kept, or
            // an update cut short after its rename): from now on it counts as made from it.
            if (bank::Status written = writeFingerprint(bundled.value()); !written)
                report.note = written.message();
            else
                report.note = QStringLiteral("%1 holds the bundled questions").arg(bankPath());
        } else if (recorded.isEmpty() || copy.value() != recorded
                   || QFileInfo::exists(QDir(m_copy).filePath(QString::fromLatin1(kConvertedOriginal)))) {
            report.note = QStringLiteral("%1 is not the bundled bank it was copied from: it is left as it is")
                              .arg(bankPath());
        } else if (bank::Status updated = update(bundled.value(), report); !updated) {
            removeLeftovers();
            report.warning = QStringLiteral("%1\n\nTollvane starts on your copy as it was.").arg(updated.message());
            report.note = updated.message();
        }
    }
    // From here on the program runs: other starts may run beside it, but not copy or update.
    ::flock(m_lock, LOCK_SH);
    return report;
}

void UserCopy::removeLeftovers()
{
    const QDir folder(m_copy);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isLeftover(name))
            QFile::remove(folder.filePath(name));
}

bank::Status UserCopy::copyPictures()
{
    const QDir bundled(m_bundled);
    const QDir copy(m_copy);
    // Missing or different pictures are copied: one that an interrupted start left short is mended.
    for (const QString &name : bundled.entryList(QDir::Files)) {
        if (name == QLatin1String(bank::kBankFileName))
            continue;
        const QString target = copy.filePath(name);
        if (QFileInfo::exists(target) && sameBytes(bundled.filePath(name), target))
            continue;
        if (const int error = copyWhole(bundled.filePath(name), target))
            return folderProblem(QStringLiteral("cannot copy the picture %1 into the folder").arg(name), m_copy, error);
    }
    return bank::Status::success();
}

bank::Status UserCopy::copyFirst(CopyReport &report)
{
    const QString bundledBank = QDir(m_bundled).filePath(QString::fromLatin1(bank::kBankFileName));
    if (!QFileInfo(bundledBank).isFile())
        return bank::Status::failure(QStringLiteral("Tollvane cannot find its question bank\n%1\n\nInstall the "
                                                    "package again.").arg(QDir::toNativeSeparators(bundledBank)));
    // The pictures first and the bank last: a folder with a bank in it is complete.
    if (bank::Status copied = copyPictures(); !copied)
        return copied;
    if (const int error = copyWhole(bundledBank, bankPath()))
        return folderProblem(QStringLiteral("cannot copy the question bank into the folder"), m_copy, error);
    if (const int error = syncFolder(m_copy))
        return folderProblem(QStringLiteral("cannot copy the question bank into the folder"), m_copy, error);
    report.action = CopyReport::Action::Copied;
    report.note = QStringLiteral("copied the bundled bank to %1").arg(bankPath());
    // Without the fingerprint the copy still works; it only cannot be told for the bundled bank
    // when the next package brings another one.
    if (const auto fingerprint = questionFingerprint(bankPath(), m_password); !fingerprint)
        report.note += QStringLiteral("; its questions cannot be read: %1").arg(fingerprint.message());
    else if (bank::Status written = writeFingerprint(fingerprint.value()); !written)
        report.note += QStringLiteral("; ") + written.message();
    return bank::Status::success();
}

bank::Status UserCopy::update(const QByteArray &fingerprint, CopyReport &report)
{
    const auto failed = [&](int error) {
        return folderProblem(QStringLiteral("could not bring your copy of the question bank up to date in the folder"),
                             m_copy, error);
    };
    if (bank::Status copied = copyPictures(); !copied)
        return copied;
    const QString bundledBank = QDir(m_bundled).filePath(QString::fromLatin1(bank::kBankFileName));
    const QString partial = partialName(bankPath());
    if (const int error = copyBytes(bundledBank, partial))
        return failed(error);
    if (bank::Status carried = carryTicks(bankPath(), partial, report); !carried)
        return bank::Status::failure(QStringLiteral("Tollvane could not carry the ticks of your exam over to the "
                                                    "new question bank: %1").arg(carried.message()));

    // The previous copy keeps its name until the new one takes it: a second name for it first
    // (a copy where the file system has no hard links), then one rename puts the new bank in.
    QString previous;
    for (int n = 1;; ++n) {
        previous = QDir(m_copy).filePath(QString::fromLatin1(kPreviousBank)
                                         + (n == 1 ? QString() : QStringLiteral("-%1").arg(n))
                                         + QStringLiteral(".mdb"));
        if (!QFileInfo::exists(previous) && !QFileInfo(previous).isSymLink())
            break;
    }
    if (::link(encoded(bankPath()).constData(), encoded(previous).constData()) != 0)
        if (const int error = copyWhole(bankPath(), previous))
            return failed(error);
    if (::rename(encoded(partial).constData(), encoded(bankPath()).constData()) != 0)
        return failed(errno);
    if (const int error = syncFolder(m_copy))
        return failed(error);
    report.action = CopyReport::Action::Updated;
    report.previous = previous;
    report.note = QStringLiteral("brought %1 up to date with the bundled bank; the previous copy is %2 "
                                 "(ticks of %3 question(s) carried over, %4 left in it)")
                      .arg(bankPath(), previous)
                      .arg(report.ticksCarried)
                      .arg(report.ticksLeft);
    return writeFingerprint(fingerprint);
}

bank::Status UserCopy::carryTicks(const QString &from, const QString &to, CopyReport &report)
{
    auto source = bank::Database::open(from, m_password, bank::Database::Mode::ReadOnly);
    if (!source)
        return source.status();
    auto target = bank::Database::open(to, m_password);
    if (!target)
        return target.status();
    bank::Database &old = *source.value();
    bank::Database &fresh = *target.value();

    struct Shown // what the candidate saw of a question: a tick means something only beside it
    {
        QString question;
        std::array<QString, 4> answers;
        bool operator==(const Shown &) const = default;
    };
    const QString texts = QStringLiteral("question, answer1, answer2, answer3, answer4");
    auto shown = [](const bank::Statement &stmt, int first) {
        Shown s;
        s.question = stmt.value(first).toString();
        for (int k = 0; k < 4; ++k)
            s.answers[size_t(k)] = stmt.value(first + 1 + k).toString();
        return s;
    };
    if (bank::Status begun = fresh.exec(QStringLiteral("BEGIN")); !begun)
        return begun;
    for (int exam = 1; exam <= bank::rules::kExamCount; ++exam) {
        const QString sheet = bank::quoteIdentifier(bank::answerSheetTable(exam));
        QHash<qint64, Shown> now;
        auto rows = fresh.prepare(QStringLiteral("SELECT ID, %1 FROM %2").arg(texts, sheet));
        if (!rows)
            return rows.status();
        while (rows.value().step() == bank::Statement::Step::Row)
            now.insert(rows->value(0).toLongLong(), shown(rows.value(), 1));

        auto ticked = old.prepare(QStringLiteral("SELECT ID, %1, correctanswer1, correctanswer2, correctanswer3, "
                                                 "correctanswer4 FROM %2 WHERE correctanswer1 <> 0 OR "
                                                 "correctanswer2 <> 0 OR correctanswer3 <> 0 OR correctanswer4 <> 0")
                                      .arg(texts, sheet));
        if (!ticked)
            return ticked.status();
        auto write = fresh.prepare(QStringLiteral("UPDATE %1 SET correctanswer1 = ?1, correctanswer2 = ?2, "
                                                  "correctanswer3 = ?3, correctanswer4 = ?4 WHERE ID = ?5")
                                       .arg(sheet));
        if (!write)
            return write.status();
        bank::Statement::Step step;
        while ((step = ticked.value().step()) == bank::Statement::Step::Row) {
            const qint64 id = ticked->value(0).toLongLong();
            const auto found = now.constFind(id);
            if (found == now.constEnd() || !(*found == shown(ticked.value(), 1))) {
                ++report.ticksLeft;
                continue;
            }
            for (int c = 0; c < 4; ++c)
                if (bank::Status bound = write.value().bind(1 + c, ticked->value(6 + c).toLongLong() != 0 ? 1 : 0);
                    !bound)
                    return bound;
            if (bank::Status bound = write.value().bind(5, id); !bound)
                return bound;
            if (write.value().step() != bank::Statement::Step::Done)
                return bank::Status::failure(write->lastError());
            if (bank::Status reset = write.value().reset(); !reset)
                return reset;
            ++report.ticksCarried;
        }
        if (step == bank::Statement::Step::Error)
            return bank::Status::failure(ticked->lastError());
    }
    return fresh.exec(QStringLiteral("COMMIT"));
}

QByteArray UserCopy::recordedFingerprint() const
{
    QFile file(QDir(m_copy).filePath(QString::fromLatin1(kFingerprintFile)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(200).trimmed();
}

bank::Status UserCopy::writeFingerprint(const QByteArray &fingerprint)
{
    const QString target = QDir(m_copy).filePath(QString::fromLatin1(kFingerprintFile));
    const QString partial = partialName(target);
    QFile file(partial);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(fingerprint + '\n') == fingerprint.size() + 1 && file.flush()
        && ::fsync(file.handle()) == 0;
    const int error = written ? 0 : errno;
    file.close();
    if (written && ::rename(encoded(partial).constData(), encoded(target).constData()) == 0)
        return bank::Status::success();
    QFile::remove(partial);
    return folderProblem(QStringLiteral("cannot note which bundled bank your copy was made from, in the folder"),
                         m_copy, error ? error : errno);
}

} // namespace launcher
