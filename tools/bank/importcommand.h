#pragma once

#include <QStringList>
#include <QTextStream>

#include <optional>

// `kestrum-bank import ACCESS_FILE -o BANK [--force]`: an old Access bank into an encrypted one.
// The exit code, or nothing when the arguments do not fit (the caller shows the usage).
std::optional<int> importCommand(const QStringList &args, const QString &password, QTextStream &out,
                                 QTextStream &err);
