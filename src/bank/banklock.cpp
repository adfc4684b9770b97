#include "bank/banklock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bank {

namespace {

// Locks the whole file. An open-file-description lock belongs to the open file rather than to the
// process: closing another descriptor of the same file in this process does not drop it, and a
// second claim in this process conflicts with the first. A kernel without them gets a process lock,
// which does the same between processes.
bool lockWholeFile(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
#ifdef F_OFD_SETLK
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return true;
    if (errno != EINVAL)
        return false;
#endif
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// Who holds the lock, as its holder wrote it into the file: " (process 1234 on seat-3)", or empty.
QString holderOf(int fd)
{
    char buffer[256];
    const ssize_t read = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (read <= 0)
        return {};
    const QStringList lines = QString::fromUtf8(buffer, int(read)).split(QLatin1Char('\n'));
    bool isNumber = false;
    const qint64 pid = lines.value(1).toLongLong(&isNumber);
    if (lines.size() < 2 || lines.first().isEmpty() || !isNumber)
        return {};
    return QStringLiteral(" (process %1 on %2)").arg(pid).arg(lines.first());
}

} // namespace

QString BankLock::lockFilePath(const QString &bankPath)
{
    const QFileInfo bank(bankPath);
    return bank.absoluteDir().filePath(QLatin1Char('.') + bank.fileName() + QStringLiteral(".lock"));
}

Expected<std::unique_ptr<BankLock>> BankLock::claim(const QString &bankPath)
{
    const QByteArray path = QFile::encodeName(lockFilePath(bankPath));
    // Made with the bank's own permissions: whoever may write the bank's answers may claim it.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        struct stat bank {};
        if (::stat(QFile::encodeName(bankPath).constData(), &bank) == 0)
            (void)::fchmod(fd, bank.st_mode & 0666);
    } else if (errno == EEXIST) {
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    }
    // A lock file this user may only read still takes a read lock, which a holder's write lock
    // refuses, and which refuses a holder's write lock in turn.
    bool writable = fd >= 0;
    if (!writable)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unique_ptr<BankLock>(new BankLock(-1));

    if (!lockWholeFile(fd, writable ? F_WRLCK : F_RDLCK)) {
        const int error = errno;
        const QString holder = holderOf(fd);
        ::close(fd);
        const QString bank = QFileInfo(bankPath).absoluteFilePath();
        if (error != EAGAIN && error != EACCES)
            return std::unique_ptr<BankLock>(new BankLock(-1)); // no locks here (ENOLCK): nothing to hold
        return Status::failure(
            QStringLiteral("Tollvane is already running on the question bank '%1'%2. Two copies on one bank would "
                           "share its answer sheets, so one candidate's answers could become another's score: "
                           "this copy does not start. Close the other copy first.")
                .arg(bank, holder));
    }
    if (writable) {
        const QByteArray holder = QSysInfo::machineHostName().toUtf8() + '\n' + QByteArray::number(::getpid()) + '\n';
        // Who holds the lock is a courtesy to a second copy's message; the lock stands without it.
        if (::ftruncate(fd, 0) == 0) {
            const ssize_t written = ::pwrite(fd, holder.constData(), size_t(holder.size()), 0);
            Q_UNUSED(written)
        }
    }
    return std::unique_ptr<BankLock>(new BankLock(fd));
}

BankLock::~BankLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace bank
