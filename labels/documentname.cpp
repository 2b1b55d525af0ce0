#include "documentname.h"

#include "preparedreport.h"

#include <QFileInfo>

QString templateName(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
}

QString documentName(const PreparedReport &prepared)
{
    QStringList goods;
    for (int row = 0; row < prepared.data.rows.size(); ++row) {
        const QString name = prepared.data.value(row, QStringLiteral("药品全名")).toString().trimmed();
        if (!name.isEmpty() && !goods.contains(name))
            goods << name;
    }
    const QString report = prepared.report.name.isEmpty() ? QStringLiteral("标签") : prepared.report.name;
    if (goods.isEmpty())
        return report;
    const QString first = QStringLiteral("%1 · %2").arg(report, goods.first());
    return goods.size() == 1 ? first : QStringLiteral("%1 等 %2 种").arg(first).arg(goods.size());
}
