#include "workbookimportcommand.h"

#include "errorreport.h"
#include "filedialogs.h"
#include "prompts.h"
#include "workbookerror.h"
#include "importrows.h"
#include "workbookimport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProgressBar>
#include <QtDebug>

namespace {

// The window's progress bar during an import: the file read, then its rows written. The
// import runs on the window's thread, so the bar is repainted by hand, a few times a
// second, and leaves the window however the import ends.
class BarProgress : public ImportProgress {
public:
    explicit BarProgress(QProgressBar *bar) : m_bar(bar) {}
    ~BarProgress() override
    {
        m_bar->hide();
        m_bar->setValue(0);
    }

    void reading(int permille) override
    {
        if (!m_sincePaint.isValid()) {   // the import's first word; the bar may be showing already
            m_bar->show();
            m_bar->setRange(0, steps);
            m_bar->setValue(0);
            m_sincePaint.start();
        }
        show(readingSteps * permille / 1000, false);
    }

    void writing(int done, int total) override
    {
        show(readingSteps + int(qint64(steps - readingSteps) * done / qMax(1, total)), done == total);
    }

private:
    // Painted a few times a second, and when the end is reached.
    void show(int value, bool last)
    {
        if (value == m_bar->value() || (m_sincePaint.elapsed() < 100 && !last))
            return;
        m_bar->setValue(value);
        m_bar->repaint();
        m_sincePaint.restart();
    }

    static constexpr int steps = 1000;
    static constexpr int readingSteps = 300;   // of the bar, for reading the file
    QProgressBar *m_bar;
    QElapsedTimer m_sincePaint;
};

// The import holds the windows' thread until it is over: what the closed file dialog
// covered is painted at once, not left showing the dialog meanwhile.
void repaintWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
}

bool askToUpdate(int known)
{
    return Prompts::current().question(
        QStringLiteral("操作提示"),
        QStringLiteral("文件中有 %1 种商品的药品编号已在商品资料中。\r是否用文件中的资料（售价等）更新这些商品？\r\r"
                       "是：更新这些商品\r否：不动它们，只增加新商品")
            .arg(QLocale::system().toString(known)),
        Prompts::Answer::No);
}

} // namespace

QString WorkbookImportCommand::fileFilter()
{
    return QStringLiteral("XLS|*.XLS|Excel 工作簿|*.XLSX|CSV 文本|*.CSV|全部数据文件|*.XLS;*.XLSX;*.CSV");
}

WorkbookImportCommand::WorkbookImportCommand(Connection &cnn, const WorkbookImportKind &kind, QProgressBar *pgb)
    : m_cnn(cnn), m_kind(kind), m_pgb(pgb)
{
}

void WorkbookImportCommand::run(QWidget *window, const RepricedLabelsOffer &repriced)
{
    const QString path = FileDialogs::current().openFile(window, fileFilter(), m_lastFile);
    if (path.isEmpty())
        return;
    m_lastFile = path;
    repaintWindows();
    ImportOutcome outcome;
    try {
        BarProgress progress(m_pgb);
        const std::unique_ptr<ImportTarget> target = m_target ? m_target() : nullptr;
        outcome = importWorkbook(m_cnn, m_incnn, m_kind, path, progress, askToUpdate, target.get());
    } catch (const WorkbookError &error) {
        // The operator is told what a good file looks like, and what is wrong with this one.
        qWarning().noquote() << "import of" << path << "refused:" << error.text();
        Prompts::current().message(QStringLiteral("错误提示"),
                                   QStringLiteral("无效的数据文件,\r请检查EXCEL数据格式是否正确\r是否跟要求一致\r\r") + error.text(),
                                   Prompts::Icon::Error);
        return;
    } catch (...) {
        reportCaughtError();   // the database or its server failed: nothing was written
        return;
    }
    QString details;
    const QString summary = importSummary(outcome, &details);
    const Prompts::Icon icon = outcome.wroteNothing() ? Prompts::Icon::Exclamation : Prompts::Icon::Information;
    // Prices put back as their labels show them leave no label to change: nothing is offered.
    const int labelsToChange = repriced.goods && outcome.pricesChanged > 0 ? repriced.goods() : 0;
    if (labelsToChange > 0) {
        const QString offer = QStringLiteral("\r\r有 %1 种商品的售价与最后打印的标签不同。现在把它们放入打印清单（调价标签）吗？")
                                  .arg(labelsToChange);
        if (Prompts::current().question(QStringLiteral("操作提示"), summary + offer, Prompts::Answer::Yes, details))
            repriced.accept();
        return;
    }
    Prompts::current().message(QStringLiteral("操作提示"), summary, icon, details);
}
