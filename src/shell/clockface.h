#pragma once

#include <QString>

namespace shell {

// A count of seconds as the program's clocks show it, "hh:mm:ss": H = Int(s / 3600),
// M = Int(s / 60 - 60 H), S = s - 60 M - 3600 H, exact and rounding toward minus infinity, each
// part at least two digits, a minus sign in front of a negative part. The exam windows show
// the time left with it, the review windows the time elapsed.
QString clockFace(int seconds);

} // namespace shell
