#pragma once

#include <QString>
#include <optional>

// A number as shops write one into a price list: "12.50", "￥12.50", "¥12.5", "12.50元",
// "1,234.00" (commas between thousands), full-width digits, blanks around it. A file that
// separates its fields by semicolons writes its decimals after a comma: "12,5" there is
// twelve and a half. Anything else, or nothing, is no number.
std::optional<double> shopNumber(const QString &text, bool decimalComma);

// Whether `text` is a number in the scientific notation a spreadsheet program shows a long
// number in ("6.90123E+12"): digits were lost, and no code or barcode reads like that.
bool isScientificNotation(const QString &text);
