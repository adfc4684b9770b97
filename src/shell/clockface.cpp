#include "shell/clockface.h"

#include <cstdlib>

namespace shell {

namespace {

// Int() of a real quotient: rounds towards minus infinity, also for negative remainders.
int floorDiv(int numerator, int denominator)
{
    const int quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1 : quotient;
}

// The number format "00": two digits at least, a minus sign in front of a negative number.
QString twoDigits(int value)
{
    const QString digits = QStringLiteral("%1").arg(std::abs(value), 2, 10, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace

QString clockFace(int seconds)
{
    const int hours = floorDiv(seconds, 3600);
    const int minutes = floorDiv(seconds - 3600 * hours, 60);
    const int rest = seconds - 60 * minutes - 3600 * hours;
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(rest);
}

} // namespace shell
