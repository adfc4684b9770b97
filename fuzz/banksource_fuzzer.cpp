// libFuzzer target for banksource::parseExam. Any bytes must come back as questions or as a
// message that starts with the file's name, never as a crash, an escaped exception or a sanitizer
// report; questions that come back must obey the rules the parser enforces.

#include "tools/bank/areas.h"
#include "tools/bank/banksource.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(const char *what, const QString &detail)
{
    std::fprintf(stderr, "parseExam: %s\n%s\n", what, qUtf8Printable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray yaml(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString fileName = QStringLiteral("fuzzed/exam9.yaml");

    const auto parsed = banksource::parseExam(yaml, fileName);
    if (!parsed) {
        if (!parsed.message().startsWith(fileName + QLatin1Char(':')))
            fault("the message does not start with the file's name", parsed.message());
        return 0;
    }
    QSet<qint64> ids;
    for (const bank::Question &q : parsed.value()) {
        if (ids.contains(q.id))
            fault("an id was accepted twice", QString::number(q.id));
        ids.insert(q.id);
        if (q.correct == std::array<bool, 4>{})
            fault("a question was accepted without a correct answer", QString::number(q.id));
        if (!q.area.isEmpty() && !areas::isKnown(q.area))
            fault("a question was accepted with an unknown area", q.area);
    }
    return 0;
}
