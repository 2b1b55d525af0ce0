/*
 * Computes the GS1 check digit and tests codes against it, checking for digits only before any
 * arithmetic.
 */
#include "checkdigit.h"

int gs1CheckDigit(QStringView digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += (digits.at(digits.size() - 1 - i).unicode() - '0') * (i % 2 ? 1 : 3);
    // For "12": 2×3 + 1×1 = 7, giving 3; a sum of 20 gives 0.
    return (10 - sum % 10) % 10;
}

bool hasGs1CheckDigit(QStringView code)
{
    if (code.size() < 2)
        return false;
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return gs1CheckDigit(code.first(code.size() - 1)) == code.back().unicode() - '0';
}
