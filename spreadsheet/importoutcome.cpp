/*
 * Turns an import's outcome into the text of its closing message: a headline, the counts, the
 * sheet's missing columns and at most ten refused rows, with every refused row also put into
 * `details` when it is given.
 */
#include "importoutcome.h"

namespace {

// As many refused rows as a message box shows without growing past the screen.
constexpr int refusedRowsShown = 10;

QString refusedLine(const RefusedRow &row)
{
    return QStringLiteral("第 %1 行：%2").arg(row.sheetRow).arg(row.reason);
}

} // namespace

QString importSummary(const ImportOutcome &outcome, QString *details)
{
    QStringList lines;
    lines << (outcome.wroteNothing() ? QStringLiteral("没有导入任何一行。") : QStringLiteral("导入操作成功！"));
    lines << QStringLiteral("新增 %1 行，更新 %2 行，未变 %3 行，未导入 %4 行。")
                 .arg(outcome.added).arg(outcome.updated).arg(outcome.unchanged).arg(outcome.refused.size());
    if (!outcome.absentFields.isEmpty())
        lines << QStringLiteral("文件中没有这些列：%1。").arg(outcome.absentFields.join(QStringLiteral("、")));
    if (!outcome.refused.isEmpty()) {
        lines << QStringLiteral("未导入的行：");
        // With 13 refused rows, rows 1 to 10 are listed, and one more line says there are 3
        // others.
        for (int i = 0; i < outcome.refused.size() && i < refusedRowsShown; ++i)
            lines << refusedLine(outcome.refused.at(i));
        if (outcome.refused.size() > refusedRowsShown)
            lines << QStringLiteral("……另有 %1 行，见“详细信息”。").arg(outcome.refused.size() - refusedRowsShown);
    }
    // Unlike the message, the details list every refused row, one per line.
    if (details) {
        QStringList all;
        for (const RefusedRow &row : outcome.refused)
            all << refusedLine(row);
        *details = all.join(QLatin1Char('\n'));
    }
    return lines.join(QLatin1Char('\r'));
}
