#include "app/singlecopy.h"

#include "bank/settings.h"
#include "shell/appinfo.h"
#include "shell/prompts.h"

#include <QTextStream>

namespace app {

std::unique_ptr<bank::BankLock> claimQuestionBank()
{
    auto claimed = bank::BankLock::claim(QString::fromLatin1(bank::kBankFileName));
    if (claimed)
        return std::move(claimed).value();
    QTextStream(stderr) << appinfo::title() << ": " << claimed.message() << Qt::endl;
    prompts::showProblem(nullptr, appinfo::title(), claimed.message());
    return nullptr;
}

} // namespace app
