#include "importrows.h"

#include "sqlite.h"
#include "workbookimport.h"
#include "workbookquery.h"

#include <QSet>
#include <QStringList>

namespace {

using Source = ImportField::Source;

// Which of the fields are numeric in the table: empty text stands for no value there.
QVector<bool> numericFields(const SqliteDatabase &db, const WorkbookImportKind &kind)
{
    QSet<QString> numeric;
    SqliteStatement columns(db, QStringLiteral("select name, type from pragma_table_info(?1)"));
    columns.bind(1, kind.table);
    while (columns.step()) {
        const QString type = columns.column(1).toString().toUpper();
        if (type == QLatin1String("INTEGER") || type == QLatin1String("REAL"))
            numeric.insert(columns.column(0).toString());
    }
    QVector<bool> byField;
    for (const ImportField &field : kind.fields)
        byField << numeric.contains(field.name);
    return byField;
}

} // namespace

ImportRowReader::ImportRowReader(const SqliteDatabase &db, const WorkbookImportKind &kind)
    : m_kind(kind), m_numeric(numericFields(db, kind))
{
}

QString ImportRowReader::key(const WorkbookQuery &sheet)
{
    if (m_keyColumn < 0)
        m_keyColumn = sheet.requireColumn(m_kind.keyColumn);
    return cellText(sheet.value(m_keyColumn));
}

QVector<QVariant> ImportRowReader::values(const WorkbookQuery &sheet)
{
    if (m_fieldColumns.isEmpty())
        for (const ImportField &field : m_kind.fields)
            m_fieldColumns << (field.source == Source::True ? -1 : sheet.requireColumn(field.name));
    QVector<QVariant> values;
    values.reserve(m_kind.fields.size());
    for (int i = 0; i < m_kind.fields.size(); ++i)
        values << fieldValue(sheet, i);
    return values;
}

QVariant ImportRowReader::fieldValue(const WorkbookQuery &sheet, int field) const
{
    const int column = m_fieldColumns.at(field);
    switch (m_kind.fields.at(field).source) {
    case Source::True:
        return true;
    case Source::Value: {
        const QVariant value = sheet.value(column);
        return value.typeId() == QMetaType::Double || value.isNull() ? value : QVariant(cellText(value));
    }
    case Source::Text:
        break;
    }
    const QString text = cellText(sheet.value(column));
    if (m_numeric.at(field) && text.trimmed().isEmpty())
        return {};
    return text;
}

QString importInsertStatement(const WorkbookImportKind &kind)
{
    QStringList names, placeholders;
    for (int i = 0; i < kind.fields.size(); ++i) {
        names << kind.fields.at(i).name;
        placeholders << QStringLiteral("?%1").arg(i + 1);
    }
    return QStringLiteral("insert into %1 (%2) values (%3)").arg(kind.table, names.join(QLatin1String(", ")),
                                                               placeholders.join(QLatin1String(", ")));
}
