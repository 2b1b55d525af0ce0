#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

// What a number in a cell stands for, as its number format shows it. Workbooks store dates
// and times as numbers of days; only the format tells them apart from plain numbers.
enum class NumberKind { Number, Date, Time, DateTime };

// A format code such as "yyyy-mm-dd" or "0.00".
NumberKind numberKindOfFormat(const QString &formatCode);
// One of the formats every workbook knows by number without spelling it out.
NumberKind numberKindOfBuiltInFormat(int formatId);
// A format by its number: one the workbook spells out in `formatCodes`, or else a built-in one.
NumberKind numberKindOfFormatId(int formatId, const QHash<int, QString> &formatCodes);

// The cell's value: the number itself, or the date, time or both it stands for. Numbers
// outside the days a workbook can show stay numbers.
QVariant numberValue(double value, NumberKind kind, bool dates1904);

// A workbook's cell formats as the kinds of number they show, by the formats' indexes, and
// the workbook's date system.
struct CellFormatKinds {
    QVector<NumberKind> kinds;
    bool dates1904 = false;
    // A number in a cell of `format`; a format the workbook does not have shows a number.
    QVariant value(qsizetype format, double number) const;
};
