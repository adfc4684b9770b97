#include "launcher/usercopy.h"

#include <QApplication>
#include <QMessageBox>

#include <optional>

namespace launcher {

void showMessageWindow(const QString &text, bool fatal)
{
    // The launcher has no application object of its own until it has something to show: most
    // starts need no window, and a start without a display still copies and runs.
    static int argc = 1;
    static char name[] = "tollvane";
    static char *argv[] = {name, nullptr};
    std::optional<QApplication> application;
    if (!qApp)
        application.emplace(argc, argv);
    QMessageBox box(fatal ? QMessageBox::Critical : QMessageBox::Warning, QStringLiteral("Tollvane"), text,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("launcherMessage"));
    box.exec();
}

} // namespace launcher
