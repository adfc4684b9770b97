#pragma once

#include "bank/status.h"

#include <QString>

namespace bank {

// The bank file, as the program names it: a bare name resolved against the working directory.
inline constexpr const char *kBankFileName = "Varnock.mdb";

// The bank password. It comes from the environment variable TOLLVANE_BANK_PASSWORD, the
// program's only setting; without it the password the banks have always been made with.
QString bankPassword();

// Whether a password can key a bank. An empty one cannot: the bank would be written, or looked
// for, unencrypted. The message says why, to follow "Cannot ...: ".
Status checkBankPassword(const QString &password);

// The connect string a data control carries, ";pwd=<password>", and the password read back out.
QString defaultConnect();
QString passwordFromConnect(const QString &connect);

} // namespace bank
