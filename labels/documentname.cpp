#include "documentname.h"

#include "preparedreport.h"

#include <QFileInfo>
#include <QSet>

QString templateName(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
}

QString documentName(const PreparedReport &prepared)
{
    // Each print-list row is one kind of goods, however many labels it has (a sheet repeats
    // a row once for each of its copies) and whatever it is called: goods of one name from
    // several makers are several kinds.
    const bool numbered = prepared.data.columns.contains(QStringLiteral("id"));
    QSet<QString> rows;
    QString first;
    for (int row = 0; row < prepared.data.rows.size(); ++row) {
        const QString name = prepared.data.value(row, QStringLiteral("药品全名")).toString().trimmed();
        if (first.isEmpty())
            first = name;
        rows.insert(numbered ? prepared.data.value(row, QStringLiteral("id")).toString() : QString::number(row));
    }
    const QString report = prepared.report.name.isEmpty() ? QStringLiteral("标签") : prepared.report.name;
    if (first.isEmpty())
        return report;
    const QString named = QStringLiteral("%1 · %2").arg(report, first);
    return rows.size() == 1 ? named : QStringLiteral("%1 等 %2 种").arg(named).arg(rows.size());
}
