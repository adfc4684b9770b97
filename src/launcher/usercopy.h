#pragma once

#include "bank/status.h"

#include <QString>

namespace launcher {

// The names the launcher gives to what it keeps beside the user's copy of the bank.
inline constexpr const char *kFingerprintFile = ".bundled-bank-fingerprint";
inline constexpr const char *kLockFile = ".tollvane-lock";
inline constexpr const char *kPreviousBank = "Varnock-previous";
// What the program's conversion of an old Access bank keeps beside the converted one.
inline constexpr const char *kConvertedOriginal = "Varnock-access.mdb";

// What a start did to the user's copy.
struct CopyReport
{
    enum class Action {
        Copied,  // there was no copy: the bundled bank and pictures were copied
        Kept,    // the copy was left as it is (up to date, the user's own, or in use)
        Updated, // the copy was the earlier bundled bank: the new one took its place
    };
    Action action = Action::Kept;
    QString previous;     // Updated: the previous copy, kept beside the new one
    int ticksCarried = 0; // Updated: questions whose ticks went over to the new copy
    int ticksLeft = 0;    // Updated: questions whose ticks stayed in the previous copy only
    // Something the user should know although the program can start: an update that failed.
    QString warning;
    QString note; // what happened, in a line for the terminal
};

// The user's copy of the bundled bank, the folder the program runs in. prepare() makes it or
// brings it up to date; the lock it takes on the folder is held for as long as this object lives,
// and across the exec of the program (it is not closed on exec), so that no other start replaces
// the bank while a program writes into it.
class UserCopy
{
public:
    UserCopy(QString bundledFolder, QString copyFolder, QString password);
    ~UserCopy();
    Q_DISABLE_COPY_MOVE(UserCopy)

    // On a first start copies the bundled bank and its pictures, each under a temporary name
    // first and the bank last, so that a failure leaves no file that a later start keeps. On a
    // later start, when the package brought a bundled bank with other questions and the copy is
    // still the bundled bank it was made from, puts the new bank in its place: the ticks of an
    // exam under way are carried over question by question where the question reads the same,
    // and the previous copy is kept beside it. A bank the user brought or converted is never
    // replaced. Fails, with a message for the user that names the folder, only when the program
    // cannot run: the copy cannot be made or the folder cannot be written.
    bank::Expected<CopyReport> prepare();

    QString bankPath() const;

private:
    bank::Status lock();
    bank::Status copyFirst(CopyReport &report);
    bank::Status update(const QByteArray &fingerprint, CopyReport &report);
    bank::Status copyPictures();
    bank::Status carryTicks(const QString &from, const QString &to, CopyReport &report);
    bank::Status writeFingerprint(const QByteArray &fingerprint);
    QByteArray recordedFingerprint() const;
    void removeLeftovers();

    QString m_bundled;
    QString m_copy;
    QString m_password;
    int m_lock = -1;
};

// Shows a message window with the launcher's text, for a start from the applications menu, where
// nobody sees the terminal. Needs a display; returns when the user closes it.
void showMessageWindow(const QString &text, bool fatal);

} // namespace launcher
