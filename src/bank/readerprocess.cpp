// Starting the Access reader, tollvane-access-reader, as a process of its own: where it is found,
// the limits it runs under, and what its end says.

#include "bank/accessbank.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// Where the reader is installed, from the folder the programs are installed in.
#ifndef TOLLVANE_READER_FROM_BINDIR
#define TOLLVANE_READER_FROM_BINDIR "../libexec/tollvane"
#endif

namespace bank {

namespace {

constexpr const char *kReaderName = "tollvane-access-reader";
// What the reader may use before it is stopped: an endless loop or an endless allocation on a
// damaged file ends there. The processor time ends it with SIGXCPU, a few seconds before the
// hard limit would with SIGKILL, so that it is told from a kill from outside.
constexpr rlim_t kReaderCpuSeconds = 120;
constexpr rlim_t kReaderAddressSpace = rlim_t(4) << 30;
// The wall-clock limit: generous (an Access bank of 70 MiB takes about a second), and longer for a
// larger file, which a slow disk or a busy computer reads slower still.
constexpr qint64 kReaderSeconds = 300;
constexpr qint64 kReaderSecondsPerMiB = 6;
// How the reader's start failed, as its exit status.
constexpr int kNotStarted = 127;
constexpr int kParentGone = 126;

// The programs' own folder, then up to two folders above it: in an installed tree the reader is
// in bin/../libexec/tollvane, and the build puts it where the same path from the build's
// programs (a folder or two further down) finds it.
QString readerPath()
{
    QDir folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absoluteDir();
    for (int up = 0; up < 3; ++up) {
        const QString candidate = QDir::cleanPath(folder.filePath(QStringLiteral(TOLLVANE_READER_FROM_BINDIR "/%1")
                                                                      .arg(QLatin1String(kReaderName))));
        if (QFileInfo(candidate).isExecutable())
            return candidate;
        if (!folder.cdUp())
            break;
    }
    return {};
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString duration(std::chrono::milliseconds limit)
{
    const qint64 seconds = std::max<qint64>(1, (limit.count() + 999) / 1000);
    if (seconds < 120)
        return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    return QStringLiteral("%1 minutes").arg((seconds + 59) / 60);
}

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void sleepBriefly()
{
    const timespec pause{0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
}

} // namespace

std::chrono::milliseconds readerTimeLimit(const QString &path)
{
    const qint64 mebibytes = std::max<qint64>(0, QFileInfo(path).size()) >> 20;
    return std::chrono::seconds(kReaderSeconds + kReaderSecondsPerMiB * mebibytes);
}

Expected<QByteArray> runAccessReader(const QString &path, const QStringList &arguments, const QByteArray &input,
                                     std::chrono::milliseconds limit)
{
    const auto failed = [&path](const QString &why) {
        return Status::failure(QStringLiteral("Cannot import '%1': %2").arg(path, why));
    };
    const QString reader = readerPath();
    if (reader.isEmpty())
        return failed(QStringLiteral("the Access reader (%1) is not installed beside the program.")
                          .arg(QLatin1String(kReaderName)));

    // Everything the child needs is made before the fork: between fork and exec a copy of a
    // process with threads may only make calls that are safe in a signal handler.
    std::vector<QByteArray> words{QFile::encodeName(reader)};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The input waits in its pipe before the reader starts (a pipe holds far more than a few
    // kilobytes), so that no write can meet a reader that has already gone: no SIGPIPE here.
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0)
        return failed(systemError(errno) + QLatin1Char('.'));
    if (input.size() > 4096 || ::write(in[1], input.constData(), size_t(input.size())) != input.size()
        || ::pipe2(out, O_CLOEXEC) != 0) {
        const int error = errno;
        closeIfOpen(in[0]);
        closeIfOpen(in[1]);
        return failed(systemError(error) + QLatin1Char('.'));
    }
    closeIfOpen(in[1]);
    int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC); // libmdb's complaints: the message says it
    sigset_t terminate;
    ::sigemptyset(&terminate);
    ::sigaddset(&terminate, SIGTERM);
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child == 0) {
        // SIGTERM, also sent when the thread that started the reader ends, waits until the reader
        // can remove what it was writing.
        ::sigprocmask(SIG_BLOCK, &terminate, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) // the parent ended before it could be told
            ::_exit(kParentGone);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        if (quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        const rlimit cpu{kReaderCpuSeconds, kReaderCpuSeconds + 5};
        ::setrlimit(RLIMIT_CPU, &cpu);
        rlimit space{};
        if (::getrlimit(RLIMIT_AS, &space) == 0 && (space.rlim_max == RLIM_INFINITY || space.rlim_max > kReaderAddressSpace)) {
            space.rlim_cur = kReaderAddressSpace;
            ::setrlimit(RLIMIT_AS, &space);
        }
        ::execve(argv[0], argv.data(), environ);
        ::_exit(kNotStarted);
    }
    const int forkError = errno;
    closeIfOpen(in[0]);
    closeIfOpen(out[1]);
    closeIfOpen(quiet);
    if (child < 0) {
        closeIfOpen(out[0]);
        return failed(systemError(forkError) + QLatin1Char('.'));
    }

    // What the reader writes, until it ends or the time is up.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    const auto msLeft = [&deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    };
    QByteArray received;
    bool late = false;
    char buffer[65536];
    for (;;) {
        const qint64 left = msLeft();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd readable{out[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(std::min<qint64>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue;
        const ssize_t n = ready < 0 ? -1 : ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    closeIfOpen(out[0]);
    int status = 0;
    while (!late) { // it has closed its output: it is ending, or should be
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
            break;
        if (msLeft() <= 0)
            late = true;
        else
            sleepBriefly();
    }
    if (late) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return failed(QStringLiteral("the Access reader did not finish within %1 and was stopped. The file may be "
                                     "damaged, or the computer too busy.").arg(duration(limit)));
    }

    const QString stoppedOn = QStringLiteral("the Access reader stopped on it (%1); the file is damaged.");
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const QString name = QString::fromLocal8Bit(strsignal(signal));
        if (signal == SIGXCPU)
            return failed(stoppedOn.arg(QStringLiteral("it used up its %1 seconds of processor time").arg(kReaderCpuSeconds)));
        // Ended from outside (a person, the system short of memory), not by the file.
        if (signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP || signal == SIGQUIT)
            return failed(QStringLiteral("the Access reader was ended by signal %1 (%2) before it finished.")
                              .arg(signal).arg(name));
        return failed(stoppedOn.arg(QStringLiteral("ended by signal %1, %2").arg(signal).arg(name)));
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exitStatus == kNotStarted)
        return failed(QStringLiteral("the Access reader (%1) could not be started.").arg(reader));
    if (exitStatus != 0)
        return failed(stoppedOn.arg(QStringLiteral("exit status %1").arg(exitStatus)));
    return received;
}

} // namespace bank
