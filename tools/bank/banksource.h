#pragma once

#include "bank/bankfile.h"
#include "bank/status.h"

#include <QString>

// The human-editable source of a bank: a folder of YAML files (see docs/bank-format.md).
namespace banksource {

bank::Expected<bank::BankContents> read(const QString &folder);
bank::Status write(const bank::BankContents &contents, const QString &folder);

// Parses one exam file's text; `fileName` names it in messages.
bank::Expected<std::vector<bank::Question>> parseExam(const QByteArray &yaml, const QString &fileName);

} // namespace banksource
