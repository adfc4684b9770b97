// tollvane: starts the program from the desktop, in the user's own copy of the question bank
// (see launcher/usercopy.h), and shows in a window what keeps it from starting.

#include "bank/settings.h"
#include "launcher/usercopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// A window can be shown only where Qt finds a display; without one the terminal has to do.
bool canShowWindows()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

void tell(const QString &text, bool fatal)
{
    std::fprintf(stderr, "tollvane: %s\n", qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    if (canShowWindows())
        launcher::showMessageWindow(text, fatal);
}

} // namespace

int main(int argc, char *argv[])
{
    // The program and the bundled bank are found from where this launcher is installed.
    const QDir bin = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absoluteDir();
    const QString bundled = QDir::cleanPath(bin.filePath(QStringLiteral(TOLLVANE_BUNDLED_FROM_BIN)));
    const QString program = bin.filePath(QStringLiteral("kestrum"));
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(dataHome)) // unset, empty or relative: the default, as the XDG rules say
        dataHome = QDir::home().filePath(QStringLiteral(".local/share"));
    const QString folder = QDir(dataHome).filePath(QStringLiteral("tollvane"));

    launcher::UserCopy copy(bundled, folder, bank::bankPassword());
    const auto prepared = copy.prepare();
    if (!prepared) {
        tell(prepared.message(), true);
        return 1;
    }
    if (!prepared->note.isEmpty())
        std::fprintf(stderr, "tollvane: %s\n", qPrintable(prepared->note));
    if (!prepared->warning.isEmpty())
        tell(prepared->warning, false);

    // The program runs in the copy's folder, in this process, with the copy's lock still held.
    if (::chdir(QFile::encodeName(folder).constData()) != 0) {
        tell(QStringLiteral("Tollvane cannot change to the folder\n%1\n(%2).")
                 .arg(folder, QString::fromLocal8Bit(std::strerror(errno))), true);
        return 1;
    }
    const QByteArray path = QFile::encodeName(program);
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    arguments[0] = const_cast<char *>(path.constData());
    ::execv(path.constData(), arguments.data());
    tell(QStringLiteral("Tollvane cannot start the program %1 (%2).")
             .arg(program, QString::fromLocal8Bit(std::strerror(errno))), true);
    return 1;
}
