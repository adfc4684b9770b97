// libFuzzer target for bank::translateJet. Any bytes (read as UTF-8) must come back as a
// translation or a message, never as a crash, a hang or a sanitizer report. A translation must
// also be one whole statement as SQLite reads it, and the same input must translate the same way
// every time.

#include "bank/jetsql.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(const char *what, const QString &sql)
{
    std::fprintf(stderr, "translateJet: %s\ntranslation: %s\n", what, qUtf8Printable(sql));
    std::abort();
}

// Reads the translation the way SQLite's tokenizer does and names the first place where SQLite
// would run something other than the whole text as one statement; nullptr when there is none.
const char *notOneStatement(const QString &sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? sql.at(k) : QChar(); };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isNull())
            return "a NUL character, where SQLite stops reading";
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A literal or quoted name; the quote doubled stands for itself.
            ++i;
            bool closed = false;
            while (i < n) {
                if (sql.at(i).isNull())
                    return "a NUL character, where SQLite stops reading";
                if (sql.at(i) == c) {
                    if (at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                ++i;
            }
            if (!closed)
                return "a quoted text or name that is not closed";
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = sql.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return "a name in brackets that is not closed";
            i = end + 1;
        } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return "a comment that is not closed";
            i = end + 2;
        } else if (c == QLatin1Char(';')) {
            return "a ';' outside quotes, after which SQLite ignores the rest";
        } else {
            ++i;
        }
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString jet = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const auto first = bank::translateJet(jet);
    const auto again = bank::translateJet(jet);
    if (first.ok() != again.ok() || first.message() != again.message())
        fault("the same input was once translated and once refused, or refused differently",
              first.ok() ? first->sql : again.ok() ? again->sql : first.message());
    if (!first) {
        if (first.message().isEmpty())
            fault("a refusal without a message", QString());
        return 0;
    }
    if (first->sql != again->sql || first->isSelect != again->isSelect
        || first->columnNames != again->columnNames)
        fault("the same input translated two different ways", first->sql);
    if (const char *problem = notOneStatement(first->sql))
        fault(problem, first->sql);
    return 0;
}
