#include "tools/bank/importcommand.h"

#include "bank/accessbank.h"

#include <QFileInfo>

std::optional<int> importCommand(const QStringList &args, const QString &password, QTextStream &out,
                                 QTextStream &err)
{
    QStringList rest = args;
    const bool force = rest.removeAll(QStringLiteral("--force")) > 0;
    const qsizetype o = rest.indexOf(QStringLiteral("-o"));
    if (o < 0 || o + 1 >= rest.size())
        return std::nullopt;
    const QString bankFile = rest.at(o + 1);
    rest.remove(o, 2);
    if (rest.size() != 1)
        return std::nullopt;
    const QString accessFile = rest.first();

    if (!force && QFileInfo::exists(bankFile)) {
        err << "kestrum-bank: " << bankFile << " already exists; give --force to replace it" << Qt::endl;
        return 1;
    }
    auto imported = bank::importAccessBank(accessFile, bankFile, password,
                                           force ? bank::Overwrite::Replace : bank::Overwrite::Refuse);
    if (!imported) {
        err << "kestrum-bank: " << imported.message() << Qt::endl;
        return 1;
    }
    out << "imported " << accessFile << " to " << bankFile << " (" << imported->questions << " questions)"
        << Qt::endl;
    // What check says about the new bank is shown, but it is the Access bank's content as it was:
    // the bank is written all the same.
    if (!imported->findings.isEmpty()) {
        err << "check found " << imported->findings.size() << " problem(s) in the imported content:\n";
        for (const QString &finding : imported->findings)
            err << "  " << finding << '\n';
        err.flush();
    }
    return 0;
}
