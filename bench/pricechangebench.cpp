// The price-change day.
// import.window.goods.65535 and import.window.goods.xlsx.65535: a shop's goods list of
// 65,535 rows, saved by LibreOffice, imported into an empty catalogue through the
// catalogue window's own 导入商品, its progress bar painted as the operator sees it; beside
// the same import without a window, in the same run.
// import.update.goods.65535: the same goods again in a list with every price changed,
// imported over them and updating them; beside one UPDATE of every field a row, each in
// the same transaction.
// pricechange.pick.1m: a million goods, each with a label printed, 10,000 of their prices
// changed since; 调价标签 puts those into the print list; beside one join of every label
// with its goods.
#include "benchgroups.h"
#include "benchsupport.h"

#include "connection.h"
#include "engineerror.h"
#include "filedialogs.h"
#include "labelprices.h"
#include "prompts.h"
#include "cataloguewindow.h"
#include "sqlite.h"
#include "workbookconnection.h"
#include "workbookimport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

namespace {

using namespace Bench;

// Both `importMs` and `windowImportMs` require exactly this many rows to come through.
const int sheetRows = 65535;

// The file dialog picks the workbook; questions get `answer`, messages are kept.
class Operator : public StandIn<FileDialogs> {
public:
    explicit Operator(QString path) : m_path(std::move(path)) {}
    // Returns the stored path whatever the title and filter, so the window imports the benchmark
    // workbook without a dialog.
    QString openFile(QWidget *, const QString &, const QString &) override { return m_path; }

private:
    QString m_path;
};

// Every text shown to the operator is kept in `told`. Questions get `m_answer`, `saveChanges`
// turns true into Save and false into Discard, and `textInput` always declines with nullopt.
class Answers : public StandIn<Prompts> {
public:
    explicit Answers(bool answer) : m_answer(answer) {}
    QStringList told;
    void message(const QString &, const QString &text, Icon, const QString &) override { told << text; }
    bool question(const QString &, const QString &text, Answer, const QString &) override
    {
        told << text;
        return m_answer;
    }
    Choice saveChanges(const QString &, const QString &text) override
    {
        told << text;
        return m_answer ? Choice::Save : Choice::Discard;
    }

    std::optional<QString> textInput(const QString &, const QString &text) override
    {
        told << text;
        return std::nullopt;
    }

private:
    bool m_answer;
};

// Ignores all progress, so `importMs` times the import alone.
class Unwatched : public ImportProgress {
public:
    void reading(int) override {}
    void writing(int, int) override {}
};

double importMs(Connection &cnn, const QString &path, bool update)
{
    WorkbookConnection incnn;
    Unwatched progress;
    QElapsedTimer timer;
    timer.start();
    // The callback gives the same answer, `update`, for whatever row number it is asked about.
    const ImportOutcome outcome = importWorkbook(cnn, incnn, goodsImport(), path, progress, [update](int) { return update; });
    const double ms = msSince(timer);
    // Every sheet row must land as added, updated or unchanged. For example, the first import of
    // an empty catalogue gives 65,535 added, and the repriced list must also sum to 65,535.
    if (outcome.added + outcome.updated + outcome.unchanged != sheetRows)
        throw EngineError(QStringLiteral("导入只有 %1 行").arg(outcome.added + outcome.updated + outcome.unchanged));
    return ms;
}

// 导入商品 pressed in the catalogue window, until the window is the operator's again.
double windowImportMs(const QString &path)
{
    // A fresh empty database on each call, so every window import starts from an empty catalogue.
    auto cnn = connect(emptyDatabase(QStringLiteral("import-window")));
    CatalogueWindow window(*cnn);
    window.show();
    Operator picking(path);
    // Any question during the import is answered no.
    Answers answers(false);
    QElapsedTimer timer;
    timer.start();
    window.findChild<QPushButton *>(QStringLiteral("BitBtn6"))->click();
    const double ms = msSince(timer);
    // The run counts only if exactly one text was shown and it opens with the success message
    // naming 65,535 new rows. Anything else throws with all shown texts joined, for example an
    // error or an extra question.
    if (answers.told.size() != 1 || !answers.told.first().startsWith(QStringLiteral("导入操作成功！\r新增 %1 行").arg(sheetRows)))
        throw EngineError(QStringLiteral("窗口中的导入没有成功：%1").arg(answers.told.join(QLatin1Char('\n'))));
    window.close();
    return ms;
}

void benchWindowImport()
{
    // The .xls list comes from the workbook script with LibreOffice-saved rows; the .xlsx list
    // comes from the formats script.
    const QList<std::pair<QString, QString>> lists = {
        {QStringLiteral("import.window.goods.65535"),
         generatedWorkbook(sheetRows, QStringLiteral("商品清单%1.xls").arg(sheetRows), BQ_WORKBOOK_SCRIPT, QStringLiteral("--libreoffice-rows"))},
        {QStringLiteral("import.window.goods.xlsx.65535"),
         generatedWorkbook(sheetRows, QStringLiteral("商品导入.xlsx"), BQ_FORMATS_SCRIPT, QStringLiteral("--rows"))},
    };
    for (const auto &[name, path] : lists) {
        const double inWindow = windowImportMs(path);
        // The comparison gets its own empty database, imported directly with `update` false.
        auto cnn = connect(emptyDatabase(QStringLiteral("import-no-window")));
        report(name, inWindow / 1000, importMs(*cnn, path, false) / 1000, QStringLiteral("s"));
    }
}

// Every field of every row set anew, one statement a row, in one transaction.
double literalUpdateMs(Connection &cnn, const QString &path)
{
    // The timer starts before the workbook is opened, so reading the sheet is counted on this side
    // too.
    WorkbookConnection incnn;
    incnn.setConnectionString(workbookConnectionString(path));
    QElapsedTimer timer;
    timer.start();
    incnn.open();
    const WorksheetCells sheet = incnn.worksheet(workbookSheetName(path));
    SqliteDatabase &db = cnn.database();
    SqliteTransaction transaction(db);
    // `?1` is the key in WHERE and `?2`…`?9` are the other fields. The `fields` list below starts
    // with 药品编号 so that `bind(i + 1)` puts it into `?1`.
    SqliteStatement update(db, QStringLiteral("UPDATE sp SET 药品全名 = ?2, 供应商 = ?3, 规格 = ?4, 生产厂家 = ?5, 条形码 = ?6,"
                                              " 单位 = ?7, 售价 = ?8, 份数 = ?9 WHERE 药品编号 = ?1"));
    const QStringList fields = {QStringLiteral("药品编号"), QStringLiteral("药品全名"), QStringLiteral("供应商"), QStringLiteral("规格"),
                                QStringLiteral("生产厂家"), QStringLiteral("条形码"), QStringLiteral("单位"), QStringLiteral("售价"),
                                QStringLiteral("份数")};
    QVector<int> columns;
    for (const QString &field : fields)
        columns << int(sheet.columns.indexOf(field));
    for (int row = 0; row < sheet.rows.rowCount(); ++row) {
        // Each row rebinds the parameters, so the statement is reset before each bind and step.
        update.reset();
        for (int i = 0; i < columns.size(); ++i)
            update.bind(i + 1, sheet.rows.value(row, columns.at(i)));
        update.step();
    }
    // The last step is reset before commit, so the statement holds no step in progress when the
    // transaction ends.
    update.reset();
    transaction.commit();
    return msSince(timer);
}

void benchUpdateImport()
{
    const QString first = generatedWorkbook(sheetRows, QStringLiteral("商品清单%1.xls").arg(sheetRows), BQ_WORKBOOK_SCRIPT, QStringLiteral("--libreoffice-rows"));
    const QString repriced = generatedWorkbook(sheetRows, QStringLiteral("调价清单%1.xls").arg(sheetRows), BQ_WORKBOOK_SCRIPT, QStringLiteral("--libreoffice-repriced"));
    auto program = connect(emptyDatabase(QStringLiteral("import-update-program")));
    auto literal = connect(emptyDatabase(QStringLiteral("import-update-literal")));
    // Both databases first get the original list, untimed, so the repriced list meets existing
    // goods and updates them.
    importMs(*program, first, false);
    importMs(*literal, first, false);
    const double updating = importMs(*program, repriced, true);
    report(QStringLiteral("import.update.goods.65535"), updating / 1000, literalUpdateMs(*literal, repriced) / 1000, QStringLiteral("s"));
}

void benchPriceChangePick()
{
    const QString catalogue = catalogueFor({QStringLiteral("1m"), 1000000});
    double picked = 0, joined = 0;
    for (const bool program : {true, false}) {
        const QString folder = emptyDatabase(program ? QStringLiteral("pricechange-program") : QStringLiteral("pricechange-join"));
        // `QFile::copy` does not overwrite an existing file, so any copy left from an earlier run
        // is removed first.
        QFile::remove(folder + QStringLiteral("trfp.mdb"));
        if (!QFile::copy(catalogue + QStringLiteral("trfp.mdb"), folder + QStringLiteral("trfp.mdb")))
            throw EngineError(QStringLiteral("不能复制商品资料到 %1").arg(folder));
        auto cnn = connect(folder);
        SqliteDatabase &db = cnn->database();
        // Each good with a non-null code gets one label at its current price. `ON CONFLICT DO
        // NOTHING` keeps a single label per code when codes repeat.
        db.exec(QStringLiteral("DELETE FROM bqdy; DELETE FROM lastlabel;"
                               "INSERT INTO lastlabel (药品编号, 售价, 份数, 打印时间) SELECT 药品编号, 售价, 1, '2026-12-01 08:00' FROM sp"
                               " WHERE 药品编号 IS NOT NULL ON CONFLICT DO NOTHING;"));
        // One good in a hundred gets its price raised by 1, and a null price becomes 1. That gives
        // 10,000 of 1,000,000 when 编号 runs 1 to 1,000,000.
        db.exec(QStringLiteral("UPDATE sp SET 售价 = coalesce(售价, 0) + 1 WHERE 编号 % 100 = 7"));
        // `changed` is read from lastlabel's 调价 flag, and both ways of picking must find exactly
        // that many goods.
        SqliteStatement marked(db, QStringLiteral("SELECT count(*) FROM lastlabel WHERE 调价 = 1"));
        marked.step();
        const int changed = marked.column(0).toInt();
        // The count statement is reset before the timer starts, so it is no longer running during
        // the timed work.
        marked.reset();
        QElapsedTimer timer;
        timer.start();
        int goods = 0;
        if (program) {
            goods = LabelPrices::addRepriced(db);
            picked = msSince(timer);
        } else {
            SqliteTransaction transaction(db);
            db.exec(QStringLiteral("INSERT INTO bqdy (选择, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数)"
                                   " SELECT 1, sp.药品编号, sp.药品全名, sp.供应商, sp.规格, sp.生产厂家, sp.条形码, sp.单位, sp.售价, l.份数"
                                   " FROM lastlabel l JOIN sp ON sp.药品编号 = l.药品编号 WHERE sp.售价 IS NOT l.售价"));
            // `changes()` gives the number of rows the INSERT added, which is one print-list row
            // per repriced good.
            goods = db.changes();
            transaction.commit();
            joined = msSince(timer);
        }
        if (goods != changed)
            throw EngineError(QStringLiteral("调价标签找到 %1 种，不是 %2 种").arg(goods).arg(changed));
    }
    // Reported in milliseconds, unlike the seconds used by the import measures.
    report(QStringLiteral("pricechange.pick.1m"), picked, joined, QStringLiteral("ms"));
}

} // namespace

// Runs the window import, the update import, then the price-change pick, each making its own
// databases.
void benchPriceChange()
{
    benchWindowImport();
    benchUpdateImport();
    benchPriceChangePick();
}
