#pragma once

#include <QString>
#include <QVariant>

// The plain value-to-text conversion: Null gives empty text, numbers show without a
// fixed number of decimals (12.5, 12, 6901234567890).
QString valueText(const QVariant &value);
// A number with `decimals` decimals (12.00, 7.70); anything else as valueText gives it.
QString valueText(const QVariant &value, int decimals);
bool valueBool(const QVariant &value);
