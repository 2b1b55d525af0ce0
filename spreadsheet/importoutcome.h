#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// A sheet row an import did not take, and why ("售价“abc”不是数字").
struct RefusedRow {
    int sheetRow;   // as the spreadsheet program numbers it
    QString reason;
};

// What an import did, for the message it ends with.
struct ImportOutcome {
    int added = 0;
    int updated = 0;
    int unchanged = 0;       // known rows left as they were: skipped, or already alike
    int pricesChanged = 0;   // of the updated rows, those whose price moved
    QVector<RefusedRow> refused;
    QStringList absentFields;   // the import's fields the sheet has no column for

    bool wroteNothing() const { return added == 0 && updated == 0 && unchanged == 0; }
};

// The message an import ends with: "导入操作成功！" (or that nothing was imported), the
// counts, the columns the sheet lacks and the first refused rows. `details` gets every
// refused row.
QString importSummary(const ImportOutcome &outcome, QString *details = nullptr);
