#include "app/accessconversion.h"

#include "bank/accessbank.h"
#include "bank/settings.h"
#include "shell/appinfo.h"
#include "shell/prompts.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>

namespace app {

void offerAccessConversion(QWidget *parent)
{
    const QString bankPath = QString::fromLatin1(bank::kBankFileName);
    if (!bank::isAccessFile(bankPath))
        return;
    const QString kept = QFileInfo(bank::keptAccessName(bankPath)).fileName();
    const QString question = QStringLiteral("This question bank is in the old Access format. Convert it now? The "
                                            "original is kept as %1.").arg(kept);
    if (prompts::askYesNo(parent, appinfo::title(), question) != prompts::Answer::Yes)
        return;

    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const auto converted = bank::convertAccessBank(bankPath, bank::bankPassword());
    QApplication::restoreOverrideCursor();
    // A failure after the new bank took the bank's name (its folder could not be flushed) leaves it
    // converted; any other leaves the Access bank as it was.
    if (!converted)
        prompts::showProblem(parent, appinfo::title(),
                             (bank::isAccessFile(bankPath)
                                  ? QStringLiteral("The question bank could not be converted, and nothing was changed.\n\n%1")
                                  : QStringLiteral("The question bank was converted, but:\n\n%1"))
                                 .arg(converted.message()));
}

} // namespace app
