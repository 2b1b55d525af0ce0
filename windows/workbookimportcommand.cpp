#include "workbookimportcommand.h"

#include "filedialogs.h"
#include "prompts.h"
#include "workbookimport.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QProgressBar>
#include <QtDebug>

namespace {

// The window's progress bar during an import. The import runs on the window's thread,
// so the bar is repainted by hand, a few times a second.
class BarProgress : public ImportProgress {
public:
    explicit BarProgress(QProgressBar *bar) : m_bar(bar) {}

    void begin(int rowCount) override
    {
        m_bar->setRange(0, rowCount);
        m_bar->setValue(0);
        m_bar->show();
        m_bar->repaint();
        m_sincePaint.start();
    }

    void advance() override
    {
        m_bar->setValue(m_bar->value() + 1);
        if (m_sincePaint.elapsed() >= 100) {
            m_bar->repaint();
            m_sincePaint.restart();
        }
    }

    void end() override
    {
        m_bar->hide();
        m_bar->setValue(0);
    }

private:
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

} // namespace

QString WorkbookImportCommand::fileFilter()
{
    return QStringLiteral("XLS|*.XLS|Excel 工作簿|*.XLSX|CSV 文本|*.CSV|全部数据文件|*.XLS;*.XLSX;*.CSV");
}

WorkbookImportCommand::WorkbookImportCommand(Connection &cnn, const WorkbookImportKind &kind, QProgressBar *pgb)
    : m_cnn(cnn), m_kind(kind), m_pgb(pgb)
{
}

void WorkbookImportCommand::run(QWidget *window)
{
    const QString path = FileDialogs::current().openFile(window, fileFilter(), m_lastFile);
    if (path.isEmpty())
        return;
    m_lastFile = path;
    repaintWindows();
    BarProgress progress(m_pgb);
    try {
        importWorkbook(m_cnn, m_incnn, m_kind, path, progress);
    } catch (const std::exception &error) {
        // The operator is told what a good file looks like; the reader's own words wait
        // under the box's details button, and go to the program's log.
        const QString reason = QString::fromUtf8(error.what());
        qWarning().noquote() << "import of" << path << "failed:" << reason;
        Prompts::current().message(QStringLiteral("错误提示"),
                                   QStringLiteral("无效的数据文件,\r请检查EXCEL数据格式是否正确\r是否跟要求一致"),
                                   Prompts::Icon::Error, reason);
        return;
    }
    Prompts::current().message(QStringLiteral("操作提示"), QStringLiteral("导入操作成功！"), Prompts::Icon::Information);
}
