#pragma once

#include "bank/bankfile.h"
#include "bank/status.h"

#include <QString>

// What a bank may carry beside its questions, each in a table of its own that a bank without it
// does not have (every bank made before they existed, and an Access bank without them):
// - "Exhibits": the text an author wrote for an exhibit picture, for whoever cannot see it,
//   by the picture's name as the questions give it in diagram1 (fields diagram1, description);
// - "Question Areas": the objective area an answer key's question tests (fields exam, ID, area).
// The windows need neither; the exhibit viewer gives its picture the text when there is one.
namespace bank {

inline const QString kExhibitsTable = QStringLiteral("Exhibits");
inline const QString kQuestionAreasTable = QStringLiteral("Question Areas");

// The text written for an exhibit picture; empty when the bank holds none for it, has no table of
// texts, or cannot be read.
QString exhibitText(Database &db, const QString &diagram);

// Reads the exhibit texts and the answer keys' areas into `contents`, whose answer keys are read
// already. A table that is there but cannot be read (a field missing) fails, naming it.
Status readSideData(Database &db, BankContents &contents);

} // namespace bank
