#include "shell/appinfo.h"

#include "buildinfo.h"
#include "shell/form.h"

#include <QCoreApplication>
#include <QVersionNumber>

namespace appinfo {

void initApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral(TOLLVANE_TITLE));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOLLVANE_VERSION));
    form::registerFontSubstitutions();
}

QString title()
{
    return QCoreApplication::applicationName();
}

QString versionCaption()
{
    const QVersionNumber version = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    return QStringLiteral("Version %1.%2.%3")
        .arg(version.majorVersion())
        .arg(version.minorVersion())
        .arg(version.microVersion());
}

} // namespace appinfo
