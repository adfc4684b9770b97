#pragma once

#include "bank/status.h"

#include <QByteArray>
#include <QString>

namespace bank {
class Database;
}

namespace launcher {

// A digest of what a bank says, to tell whether two banks hold the same questions: the test
// information, and per exam every field of the answer key and every field of the answer sheet
// but its four choice fields, which hold the candidate's ticks and change as exams are taken.
// Tables the bank may hold beside these are left out. Two banks with the same questions have
// the same fingerprint, whatever their file's bytes and whatever ticks they hold. Hex SHA-256.
bank::Expected<QByteArray> questionFingerprint(bank::Database &db);
bank::Expected<QByteArray> questionFingerprint(const QString &path, const QString &password);

} // namespace launcher
