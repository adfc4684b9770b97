#pragma once

#include <QString>

#include <optional>

namespace bank {

// How to open a query by the row ids of its tables, and how to read one of its rows again.
struct KeysetPlan
{
    QString keysSql; // the query's FROM and everything after it, selecting one row id per table
    QString rowSql;  // the query's select list over its tables, one row id each bound as ?1, ?2, ...
    int width = 0;   // tables, and so row ids per row
};

// The plan for a SELECT in SQLite's dialect whose every result row is one row of each table in
// its FROM, evaluated row by row: plain tables joined by commas, JOIN, INNER JOIN or CROSS JOIN,
// and a select list without any call (an aggregate or window function would make one result row
// out of several). Anything else has no plan; so has a statement the plan might read
// differently, such as an ORDER BY that could mean a select list's alias or position.
std::optional<KeysetPlan> planKeyset(const QString &sql);

} // namespace bank
