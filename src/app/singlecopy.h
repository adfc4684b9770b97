#pragma once

#include "bank/banklock.h"

#include <memory>

namespace app {

// Claims the question bank in the working directory for this copy of the program, for as long as
// the claim lives. When another copy holds it, says so (in a message, and on the standard error for
// a start from a terminal) and returns nothing: this copy then ends before it opens any window.
std::unique_ptr<bank::BankLock> claimQuestionBank();

} // namespace app
