/*
 * Reads an import sheet row by row into field values, each by its field's rule, and builds the
 * statement the rows are inserted with. The field readers throw a Refusal, which is caught once
 * per row; the row and its reason are recorded and reading goes on. One hash holds the keys taken
 * so far, so a later row with a key an earlier row already has is refused.
 */
#include "importrows.h"

#include "importsheet.h"
#include "readingmeter.h"
#include "shopnumbers.h"
#include "workbookimport.h"
#include "workbookquery.h"

#include <QHash>
#include <charconv>
#include <QStringList>
#include <cmath>
#include <optional>

namespace {

using Rule = ImportField::Rule;

// More labels than a row is ever printed in: a figure that large is a mistake in the file.
constexpr int maxCopies = 99999;

// Why a row is refused; thrown while its fields are read.
struct Refusal {
    QString reason;
};

bool isEmptyCell(const QVariant &cell)
{
    // Only null and text of blanks alone count as empty; a number 0 or a date is a value.
    return cell.isNull() || (cell.typeId() == QMetaType::QString && cell.toString().trimmed().isEmpty());
}

QString quoted(const QString &field, const QVariant &cell)
{
    return QStringLiteral("%1“%2”").arg(field, cellText(cell));
}

// A number cell counts with the 15 digits a spreadsheet shows of it (0.1 + 0.2 is 0.3).
double shownDigits(double value)
{
    // A whole number of cents, as prices are, is the double nearest to its 15 digits
    // already: the round trip through text, which costs most of reading a row, is left out.
    if (std::abs(value) < 1e13 && std::round(value * 100) / 100 == value)
        return value;
    char digits[32];
    // Fifteen significant digits in the shortest form: 0.30000000000000004 is written as "0.3" and
    // read back as 0.3.
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
    // If the text does not read back as a number, the stored number stays.
    double shown = value;
    std::from_chars(digits, written.ptr, shown);
    return shown;
}

std::optional<double> numberIn(const QVariant &cell, bool decimalComma)
{
    if (cell.typeId() == QMetaType::Double)
        return shownDigits(cell.toDouble());
    if (cell.typeId() == QMetaType::QString)
        return shopNumber(cell.toString(), decimalComma);
    return std::nullopt;   // a date or time
}

// The value of a cell that holds one; throws Refusal.
QVariant fieldValue(const ImportField &field, const QVariant &cell, bool decimalComma)
{
    // This is checked before any rule, so a formula is refused even in a ticked or text field.
    if (cell.userType() == qMetaTypeId<UncalculatedFormula>())
        throw Refusal{QStringLiteral("%1是公式，文件中没有它的计算结果（请在电子表格程序中重新计算并保存）").arg(field.name)};
    switch (field.rule) {
    case Rule::Ticked:
        return 1;
    case Rule::Text:
        return cellText(cell);
    case Rule::Code: {
        const QString text = cellText(cell).trimmed();
        if (isScientificNotation(text))
            throw Refusal{quoted(field.name, cell) + QStringLiteral("是科学计数法写的数，位数已经丢失")};
        return text;
    }
    case Rule::Price: {
        const std::optional<double> price = numberIn(cell, decimalComma);
        if (!price)
            throw Refusal{quoted(field.name, cell) + QStringLiteral("不是数字")};
        if (*price < 0)
            throw Refusal{quoted(field.name, cell) + QStringLiteral("小于 0")};
        return *price;
    }
    case Rule::Copies: {
        const std::optional<double> copies = numberIn(cell, decimalComma);
        // 0, 2.5 and text that is no number are all refused here; 99999 passes, and 100000 is
        // refused below.
        if (!copies || *copies < 1 || *copies != std::floor(*copies))
            throw Refusal{quoted(field.name, cell) + QStringLiteral("不是 1 以上的整数")};
        if (*copies > maxCopies)
            throw Refusal{quoted(field.name, cell) + QStringLiteral("太大，一行最多打印 %1 份").arg(maxCopies)};
        return qint64(*copies);
    }
    }
    Q_UNREACHABLE();
}

// What an empty cell, or a column the sheet lacks, gives a new row: empty text, no price,
// one copy, the tick.
QVariant absentValue(const ImportField &field)
{
    switch (field.rule) {
    case Rule::Ticked: return 1;
    case Rule::Copies: return qint64(1);
    case Rule::Price: return {};
    case Rule::Text:
    case Rule::Code: return QString();
    }
    Q_UNREACHABLE();
}

} // namespace

QString foldedAsTablesCompare(const QString &text)
{
    QString folded = text;
    // Only characters below 128 are lowered; every other letter keeps its case.
    for (QChar &c : folded)
        if (c.unicode() < 128)
            c = c.toLower();
    return folded;
}

ImportRows readImportRows(const ImportSheet &sheet, const WorkbookImportKind &kind, ReadingMeter *meter)
{
    QVector<int> keyFields;
    QStringList keyNames;
    // Key fields keep the order of the kind's keyFields. A key name that no field has adds no
    // place, but it is still named in the refusal.
    for (const QString &name : kind.keyFields) {
        for (int field = 0; field < kind.fields.size(); ++field)
            if (kind.fields.at(field).name == name)
                keyFields << field;
        keyNames << name;
    }

    ImportRows rows;
    QHash<QString, int> firstRowOfKey;
    for (int row = 0; row < sheet.rowCount(); ++row) {
        // The meter is told at row 0 and then every 1024 rows.
        if (meter && row % 1024 == 0)
            meter->at(row, sheet.rowCount());
        if (sheet.isEmpty(row))
            continue;
        ImportRow taken;
        taken.sheetRow = sheet.sheetRowNumber(row);
        try {
            taken.values.reserve(kind.fields.size());
            for (int field = 0; field < kind.fields.size(); ++field) {
                const QVariant cell = sheet.value(row, field);
                // The default goes in and the field's bit in `filled` stays clear, so an update
                // leaves that field as the table has it.
                if (isEmptyCell(cell)) {
                    taken.values << absentValue(kind.fields.at(field));
                    continue;
                }
                taken.values << fieldValue(kind.fields.at(field), cell, sheet.decimalComma());
                taken.filled |= 1u << field;
            }
            // The first key field, in the kind's order, whose value is non-empty text becomes the
            // key: with the code empty and the barcode filled, the barcode is the key.
            for (int field : keyFields) {
                if (taken.values.at(field).toString().isEmpty())
                    continue;
                taken.keyField = field;
                taken.key = taken.values.at(field).toString();
                break;
            }
            if (taken.keyField < 0)
                throw Refusal{QStringLiteral("没有%1").arg(keyNames.join(QStringLiteral("和")))};
            // The field's place keeps a code and a barcode of the same text apart, and the folding
            // makes "ab1" and "AB1" in one field the same key.
            const QString identity = QString::number(taken.keyField) + QLatin1Char(':') + foldedAsTablesCompare(taken.key);
            // An identity not yet seen gives 0, so this test needs sheet row numbers above 0.
            if (const int first = firstRowOfKey.value(identity); first > 0)
                throw Refusal{QStringLiteral("%1与第 %2 行相同").arg(quoted(kind.fields.at(taken.keyField).name, taken.key)).arg(first)};
            firstRowOfKey.insert(identity, taken.sheetRow);
        } catch (const Refusal &refusal) {
            // sheetRow is set before the try, so even a refusal from the first field names its
            // row.
            rows.refused << RefusedRow{taken.sheetRow, refusal.reason};
            continue;
        }
        rows.taken << std::move(taken);
    }
    return rows;
}

QString importInsertStatement(const WorkbookImportKind &kind)
{
    QStringList names, placeholders;
    for (int i = 0; i < kind.fields.size(); ++i) {
        names << kind.fields.at(i).name;
        // Placeholder n stands for field n-1, the numbering by which the write binds values.
        placeholders << QStringLiteral("?%1").arg(i + 1);
    }
    return QStringLiteral("insert into %1 (%2) values (%3)").arg(kind.table, names.join(QLatin1String(", ")),
                                                               placeholders.join(QLatin1String(", ")));
}
