#pragma once

#include <QByteArray>
#include <QString>

// What the Access reader (tollvane-access-reader, a process of its own) does for its caller; see
// runAccessReader in accessbank.h. Its answers are for the caller's side of the same code only.
namespace bank {

// Reads the Access bank at `path`: the bank, or why it cannot be read.
QByteArray readForParent(const QString &path);

// Reads the Access bank at `accessPath` and writes it into `newBank`, an empty file the caller
// made, verified, flushed and checked as `check` checks a bank; `input` holds the password and the
// beginning of a message about the writing ("Cannot import ... to ...: "). The outcome: whether it
// worked, the message, and the number of questions and what the check found.
QByteArray convertForParent(const QString &accessPath, const QString &newBank, const QByteArray &input);

} // namespace bank
