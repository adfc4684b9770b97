// libFuzzer target for the Access import's reader (libmdb and what the import makes of what it
// reads). Any bytes must come back as a bank or as a message that names the file, never as a
// crash, a hang or a sanitizer report; a bank that comes back must be one the import may write:
// every exam's answer sheet and key with the same IDs, each once.
//
// libmdb itself is Debian's build, not instrumented: the fuzzer is guided by this side of the
// reader only, but a crash, a bad read or write the interceptors see, or a hang inside libmdb stops
// the run all the same. The import runs this read in a child process for just that reason.

#include "bank/accessbank.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(const char *what, const QString &detail)
{
    std::fprintf(stderr, "readAccessBank: %s\n%s\n", what, qUtf8Printable(detail));
    std::abort();
}

QSet<qint64> idsOf(const std::vector<bank::Question> &questions, const char *table)
{
    QSet<qint64> ids;
    for (const bank::Question &q : questions) {
        if (ids.contains(q.id))
            fault("an ID was accepted twice in one table", QStringLiteral("%1: %2").arg(QLatin1String(table)).arg(q.id));
        ids.insert(q.id);
    }
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = QStringLiteral("fuzzed.mdb");

    const auto read = bank::readAccessBankFromMemory(bytes, name);
    if (!read) {
        const QString message = read.message();
        if (!message.startsWith(QStringLiteral("Cannot import 'fuzzed.mdb': "))
            && !message.startsWith(QStringLiteral("'fuzzed.mdb' is not a question bank: ")))
            fault("the message does not name the file", message);
        return 0;
    }
    if (!read->answerSheets)
        fault("a bank came back without its answer sheets", QString());
    for (size_t e = 0; e < read->exams.size(); ++e)
        if (idsOf(read->exams[e], "key") != idsOf((*read->answerSheets)[e], "sheet"))
            fault("an answer sheet and its key hold different IDs", QString::number(e + 1));
    return 0;
}
