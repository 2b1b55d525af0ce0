#include "spreadsheetprograms.h"

#include "engineerror.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The names the programs go by on the search path, first choice first.
QStringList candidates(SpreadsheetPrograms::Kind kind)
{
    if (kind == SpreadsheetPrograms::Kind::Wps)
        return {QStringLiteral("et"), QStringLiteral("wps-et")};
    return {QStringLiteral("excel"), QStringLiteral("soffice"), QStringLiteral("libreoffice"), QStringLiteral("localc")};
}

bool isLibreOffice(const QString &program)
{
    const QString name = QFileInfo(program).baseName().toLower();
    return name == QLatin1String("soffice") || name == QLatin1String("libreoffice") || name == QLatin1String("localc");
}

class InstalledPrograms : public SpreadsheetPrograms {
public:
    QString find(Kind kind) const override
    {
        for (const QString &name : candidates(kind)) {
            const QString path = QStandardPaths::findExecutable(name);
            if (!path.isEmpty())
                return path;
        }
        return {};
    }

    void open(const QString &program, const QStringList &files) override
    {
        QStringList arguments;
        if (isLibreOffice(program))
            arguments << QStringLiteral("--calc");
        for (const QString &file : files) {
            // LibreOffice opens a file given after -n as a template: a new untitled document.
            if (isLibreOffice(program))
                arguments << QStringLiteral("-n");
            arguments << QDir::toNativeSeparators(file);
        }
        if (!QProcess::startDetached(program, arguments))
            throw EngineError(QStringLiteral("不能启动电子表格程序“%1”").arg(QDir::toNativeSeparators(program)));
    }
};

SpreadsheetPrograms *installed = nullptr;

} // namespace

SpreadsheetPrograms &SpreadsheetPrograms::current()
{
    static InstalledPrograms computer;
    return installed ? *installed : computer;
}

void SpreadsheetPrograms::install(SpreadsheetPrograms *programs)
{
    installed = programs;
}
