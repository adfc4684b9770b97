// tollvane-access-reader: reads an old Access question bank for kestrum and kestrum-bank, in a
// process of its own, so that a damaged file that makes libmdb crash or loop ends this process
// and nothing else. Its caller starts it (runAccessReader in bank/accessbank.h):
//
//   tollvane-access-reader read ACCESS_FILE
//       the bank, or why it cannot be read, on standard output
//   tollvane-access-reader convert ACCESS_FILE NEW_BANK
//       the password and the beginning of a message from standard input; the bank written into
//       NEW_BANK (an empty file the caller made), verified, flushed and checked; the outcome on
//       standard output
//
// SIGTERM, which the caller asks to be sent when it ends, removes NEW_BANK before the reader ends.

#include "bank/accessreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The new bank, removed when the reader is ended from outside before it has answered.
char g_newBank[PATH_MAX + 1];
volatile sig_atomic_t g_removeNewBank = 0;

extern "C" void endedFromOutside(int signal)
{
    if (g_removeNewBank)
        ::unlink(g_newBank);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The test seams: a reader that crashes, is killed, or never finishes.
void testSeams()
{
    const QByteArray crash = qgetenv("TOLLVANE_ACCESS_READER_CRASH");
    if (!crash.isNull())
        ::raise(crash == "kill" ? SIGKILL : SIGSEGV);
    const QByteArray stall = qgetenv("TOLLVANE_ACCESS_READER_STALL");
    if (!stall.isEmpty()) {
        QFile pid(QFile::decodeName(stall));
        if (pid.open(QIODevice::WriteOnly))
            pid.write(QByteArray::number(qint64(::getpid())));
        pid.close();
        for (;;)
            ::pause();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool read = args.size() == 2 && args.at(0) == QLatin1String("read");
    const bool convert = args.size() == 3 && args.at(0) == QLatin1String("convert");
    if (!read && !convert) {
        const QByteArray usage = "tollvane-access-reader is started by kestrum and kestrum-bank, not by hand.\n";
        (void)writeAll(STDERR_FILENO, usage);
        return 2;
    }

    if (convert) {
        const QByteArray name = QFile::encodeName(args.at(2));
        if (name.size() > PATH_MAX)
            return 2;
        std::memcpy(g_newBank, name.constData(), size_t(name.size()));
        g_removeNewBank = 1;
    }
    struct sigaction ending{};
    ending.sa_handler = endedFromOutside;
    ::sigemptyset(&ending.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &ending, nullptr);
    // The caller started the reader with SIGTERM held back until now.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    testSeams();
    if (read)
        return writeAll(STDOUT_FILENO, bank::readForParent(args.at(1))) ? 0 : 1;
    const QByteArray answer = bank::convertForParent(args.at(1), args.at(2), readAll(STDIN_FILENO));
    g_removeNewBank = 0; // answered: the caller decides what becomes of it
    return writeAll(STDOUT_FILENO, answer) ? 0 : 1;
}
