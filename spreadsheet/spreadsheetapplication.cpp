#include "spreadsheetapplication.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Older workbooks the programs were handed are long opened (each as a new document) and
// go, so that the folder does not grow with every export.
const int keptDays = 7;

} // namespace

QDir handOverFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir folder(cache + QStringLiteral("/导出"));
    if (!folder.mkpath(QStringLiteral(".")))
        throw EngineError(QStringLiteral("不能建立文件夹“%1”").arg(QDir::toNativeSeparators(folder.path())));
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-keptDays);
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files))
        if (file.lastModified() < oldest)
            QFile::remove(file.filePath());
    return folder;
}

SpreadsheetApplication::SpreadsheetApplication(Kind kind) : m_kind(kind)
{
}

SpreadsheetApplication::~SpreadsheetApplication() = default;

void SpreadsheetApplication::connect()
{
    if (isConnected())
        return;
    m_program = SpreadsheetPrograms::current().find(m_kind);
    if (m_program.isEmpty())
        throw ProgramMissing(m_kind == Kind::Wps ? QStringLiteral("无法创建对象“et.application”：没有安装WPS表格")
                                                 : QStringLiteral("没有安装Excel"));
}

void SpreadsheetApplication::disconnect()
{
    m_program.clear();
}

void SpreadsheetApplication::requireConnected() const
{
    if (!isConnected())
        throw EngineError(QStringLiteral("没有连接到电子表格程序"));
}

void SpreadsheetApplication::setVisible(bool visible)
{
    requireConnected();
    m_visible = visible;
}

void SpreadsheetApplication::setCaption(const QString &caption)
{
    requireConnected();
    m_caption = caption;
}

Workbook &SpreadsheetApplication::addWorkbook()
{
    requireConnected();
    m_workbooks.push_back(std::make_unique<Workbook>());
    return *m_workbooks.back();
}

int SpreadsheetApplication::workbookCount() const
{
    requireConnected();
    return int(m_workbooks.size());
}

Workbook &SpreadsheetApplication::workbook(int index)
{
    requireConnected();
    if (index < 1 || index > workbookCount())
        throw EngineError(QStringLiteral("没有第 %1 个工作簿").arg(index));
    return *m_workbooks.at(index - 1);
}

void SpreadsheetApplication::closeWorkbooks()
{
    requireConnected();
    m_workbooks.clear();
    m_handedOver = 0;
}

void SpreadsheetApplication::handOver(const QString &title)
{
    requireConnected();
    const int added = workbookCount() - m_handedOver;
    if (added == 0 && !m_visible)
        return;
    // The program opens each file as a new document; the file itself stays as it was
    // written, in a folder of the operator's own.
    const QDir folder = handOverFolder();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QStringList files;
    for (int i = m_handedOver + 1; i <= workbookCount(); ++i) {
        const QString file = folder.filePath(QStringLiteral("%1-%2-%3.xlsx").arg(title, stamp).arg(i));
        writeXlsx(workbook(i), file);
        files << file;
    }
    SpreadsheetPrograms::current().open(m_program, files);
    // What the program holds is its own now: let go of the cells, keep the count.
    for (int i = m_handedOver; i < workbookCount(); ++i)
        m_workbooks[i] = std::make_unique<Workbook>();
    m_handedOver = workbookCount();
}
