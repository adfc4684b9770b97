#pragma once

#include "bank/status.h"

#include <QString>
#include <QStringList>

namespace bank {

// A statement written in the Jet dialect that the windows speak, turned into one SQLite runs
// with the same rows and the same effect. The work is done on tokens, so any statement in the
// dialect translates, not only the program's own.
struct Translation
{
    QString sql;
    bool isSelect = false;
    // The names of the result columns as Jet would give them: the bare field name, or
    // "Table.field" (the table as the statement writes it) where the same field is selected from
    // two tables. An empty entry means "as SQLite names it"; an empty list, the same for all.
    QStringList columnNames;
};

Expected<Translation> translateJet(const QString &jetSql);

} // namespace bank
