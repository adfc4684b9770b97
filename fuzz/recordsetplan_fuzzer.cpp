// libFuzzer target for bank::planKeyset, the plan that opens a query by the row ids of its
// tables. Any bytes (read as UTF-8), taken both as a statement in SQLite's dialect and as one in
// the Jet dialect translated first, must come back as a plan or as none, never as a crash, a
// hang or a sanitizer report. A plan must be well formed: a keys statement that selects one row
// id per table, and a row statement that binds exactly those row ids.

#include "bank/jetsql.h"
#include "bank/recordsetplan.h"
#include "bank/sqltokens.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(const char *what, const QString &sql, const QString &detail = {})
{
    std::fprintf(stderr, "planKeyset: %s\nstatement: %s\n%s\n", what, qUtf8Printable(sql), qUtf8Printable(detail));
    std::abort();
}

void checkPlan(const QString &sql)
{
    const std::optional<bank::KeysetPlan> plan = bank::planKeyset(sql);
    const std::optional<bank::KeysetPlan> again = bank::planKeyset(sql);
    if (plan.has_value() != again.has_value()
        || (plan && (plan->keysSql != again->keysSql || plan->rowSql != again->rowSql)))
        fault("the same statement was planned two different ways", sql);
    if (!plan)
        return;
    if (plan->width < 1)
        fault("a plan without a table", sql);
    if (!plan->keysSql.startsWith(QLatin1String("SELECT ")) || !plan->rowSql.startsWith(QLatin1String("SELECT ")))
        fault("a plan statement that is no SELECT", sql, plan->keysSql + QLatin1Char('\n') + plan->rowSql);
    for (const QString &statement : {plan->keysSql, plan->rowSql}) {
        const auto tokens = bank::sql::tokenize(statement);
        if (!tokens || !bank::sql::parenthesesBalance(tokens.value()))
            fault("a plan statement that cannot be read", sql, statement);
        for (const auto &t : tokens.value())
            if (t.isPunct(";"))
                fault("a plan statement of more than one statement", sql, statement);
    }
    // The row statement binds ?1 to ?width, one row id per table, and nothing else.
    for (int k = 1; k <= plan->width + 1; ++k) {
        const bool bound = plan->rowSql.contains(QStringLiteral("?%1").arg(k));
        if (bound != (k <= plan->width))
            fault("the row statement does not bind one row id per table", sql, plan->rowSql);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    checkPlan(input);
    if (const auto translated = bank::translateJet(input))
        checkPlan(translated->sql);
    return 0;
}
