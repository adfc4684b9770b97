#pragma once

#include "bank/status.h"

#include <QString>

#include <memory>

namespace bank {

// The claim one copy of the program lays on a bank for as long as it runs, so that a second copy
// on the same bank (a second start, or a second seat on a shared folder) is refused instead of
// sharing its answer sheets: one candidate's ticks would become another's score, and one Exit
// would clear the other's answers.
//
// The claim is an fcntl lock that the kernel holds on a file beside the bank (".Varnock.mdb.lock"
// for "Varnock.mdb"); NFS and SMB carry such locks to the server. It goes with the process however
// that ends, so the file that a crashed copy leaves behind blocks nothing. The file is never
// removed: a copy removing it could not tell whether another had just opened it.
class BankLock
{
public:
    // Claims the bank at `bankPath`, which need not exist yet. Fails, naming the bank and, where
    // it can, the copy that holds it, when another copy holds it. Where no lock file can be made
    // or opened (a read-only folder, where no answers could be stored either) nothing is held and
    // the claim succeeds all the same.
    static Expected<std::unique_ptr<BankLock>> claim(const QString &bankPath);
    ~BankLock();
    Q_DISABLE_COPY_MOVE(BankLock)

    bool held() const { return m_fd >= 0; }
    static QString lockFilePath(const QString &bankPath);

private:
    explicit BankLock(int fd) : m_fd(fd) {}

    int m_fd = -1;
};

} // namespace bank
