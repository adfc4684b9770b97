#include "bank/settings.h"

#include <QByteArray>
#include <QStringList>

namespace bank {

namespace {
constexpr const char *kPasswordVariable = "TOLLVANE_BANK_PASSWORD";
constexpr const char *kDefaultPassword = "Murtle61";
} // namespace

QString bankPassword()
{
    const QByteArray fromEnvironment = qgetenv(kPasswordVariable);
    if (!fromEnvironment.isNull())
        return QString::fromUtf8(fromEnvironment);
    return QString::fromLatin1(kDefaultPassword);
}

Status checkBankPassword(const QString &password)
{
    if (!password.isEmpty())
        return Status::success();
    return Status::failure(QStringLiteral("the bank password is empty (%1 is set to nothing). A question bank is "
                                          "always encrypted: unset %1 to use the program's own password, or set it "
                                          "to the bank's.").arg(QLatin1String(kPasswordVariable)));
}

QString defaultConnect()
{
    return QStringLiteral(";pwd=") + bankPassword();
}

QString passwordFromConnect(const QString &connect)
{
    // A connect string is a list of key=value pairs separated by ';'; keys ignore case.
    const QStringList parts = connect.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (part.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1);
    }
    return {};
}

} // namespace bank
