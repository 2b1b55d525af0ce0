#pragma once

#include <QStringView>

// The check digit of GS1 article numbers (EAN-13, EAN-8, UPC-A), one rule for all of
// them: digits weighted 3, 1, 3 ... from the right, the check digit making the sum a
// multiple of ten.

// The check digit that follows `digits` (which must all be 0-9).
int gs1CheckDigit(QStringView digits);

// Whether `code` is all digits 0-9, at least two, and its last one is the check digit of the others.
bool hasGs1CheckDigit(QStringView code);
