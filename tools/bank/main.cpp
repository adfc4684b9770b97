// kestrum-bank: makes, checks, exports, resets and imports question banks.

#include "bank/bankfile.h"
#include "bank/settings.h"
#include "tools/bank/balance.h"
#include "tools/bank/banksource.h"
#include "tools/bank/importcommand.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usage()
{
    err() << "usage:\n"
             "  kestrum-bank build SOURCE_DIR -o FILE   make an encrypted bank from YAML sources\n"
             "  kestrum-bank check FILE                 list every problem of a bank, and per exam how\n"
             "                                          far its answers can be guessed by their length\n"
             "                                          or position, its multi-answer keys, line breaks\n"
             "                                          inside paragraphs, its areas and exhibits without\n"
             "                                          a text (warnings do not fail the check)\n"
             "  kestrum-bank export FILE -o DIR         write a bank back as YAML sources\n"
             "  kestrum-bank reset FILE                 clear every answer sheet\n"
             "  kestrum-bank import ACCESS_FILE -o FILE [--force]\n"
             "                                          make an encrypted bank from an old Access bank\n"
             "The bank password comes from TOLLVANE_BANK_PASSWORD (default: the program's).\n";
    return 2;
}

int failed(const QString &message)
{
    err() << "kestrum-bank: " << message << Qt::endl;
    return 1;
}

// "ARG -o OUTPUT", in either order.
bool inputAndOutput(const QStringList &args, QString &input, QString &output)
{
    QStringList rest = args;
    const qsizetype o = rest.indexOf(QStringLiteral("-o"));
    if (o < 0 || o + 1 >= rest.size())
        return false;
    output = rest.at(o + 1);
    rest.remove(o, 2);
    if (rest.size() != 1)
        return false;
    input = rest.first();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    const QString password = bank::bankPassword();
    // Every command reads or writes a bank, and none does without a password: refused at once.
    const QStringList commands = {QStringLiteral("build"), QStringLiteral("check"), QStringLiteral("export"),
                                  QStringLiteral("reset"), QStringLiteral("import")};
    if (bank::Status usable = bank::checkBankPassword(password); commands.contains(command) && !usable)
        return failed(usable.message());

    if (command == QLatin1String("build")) {
        QString source, file;
        if (!inputAndOutput(args, source, file))
            return usage();
        auto contents = banksource::read(source);
        if (!contents)
            return failed(contents.message());
        if (bank::Status written = bank::writeBank(file, password, contents.value()); !written)
            return failed(written.message());
        int questions = 0;
        for (const auto &exam : contents->exams)
            questions += int(exam.size());
        out() << "wrote " << file << " (" << questions << " questions)" << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("check")) {
        if (args.size() != 1)
            return usage();
        QStringList problems = bank::checkBank(args.first(), password);
        int warnings = 0;
        if (auto contents = bank::readBank(args.first(), password)) {
            const balance::Balance figures = balance::measure(contents.value());
            for (const QString &line : balance::reportLines(figures))
                out() << line << '\n';
            out().flush();
            warnings = balance::warningCount(figures);
        } else if (problems.isEmpty()) {
            problems << contents.message();
        }
        QString note;
        if (warnings > 0)
            note = QStringLiteral("; %1 warning(s)").arg(warnings);
        for (const QString &problem : problems)
            err() << problem << '\n';
        if (!problems.isEmpty()) {
            err() << problems.size() << " problem(s) found" << note << Qt::endl;
            return 1;
        }
        out() << args.first() << ": no problems found" << note << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("export")) {
        QString file, folder;
        if (!inputAndOutput(args, file, folder))
            return usage();
        auto contents = bank::readBank(file, password);
        if (!contents)
            return failed(contents.message());
        if (bank::Status written = banksource::write(contents.value(), folder); !written)
            return failed(written.message());
        out() << "exported " << file << " to " << folder << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("reset")) {
        if (args.size() != 1)
            return usage();
        if (bank::Status reset = bank::resetAnswerSheets(args.first(), password); !reset)
            return failed(reset.message());
        out() << "cleared the answer sheets of " << args.first() << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("import")) {
        if (const auto code = importCommand(args, password, out(), err()))
            return *code;
        return usage();
    }
    return usage();
}
