// Converts the Access bank FILE in place, as the program does: `convertbank FILE`. Exits 0 when
// it is done, 1 with the message when it is refused. With TOLLVANE_CONVERSION_STOP_AFTER set it
// stops part way, as a killed program would.

#include "bank/accessbank.h"
#include "bank/settings.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: convertbank FILE" << Qt::endl;
        return 2;
    }
    const auto converted = bank::convertAccessBank(args.at(1), bank::bankPassword());
    if (!converted) {
        QTextStream(stderr) << converted.message() << Qt::endl;
        return 1;
    }
    return 0;
}
