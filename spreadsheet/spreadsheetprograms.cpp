#include "spreadsheetprograms.h"

#include "engineerror.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QDebug>
#include <QStandardPaths>
#include <memory>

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

std::function<void(const QString &)> &failureReport()
{
    static std::function<void(const QString &)> report = [](const QString &error) { qWarning().noquote() << error; };
    return report;
}

void reportFailure(const QString &error)
{
    failureReport()(error);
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
        watch(program, arguments);
    }

private:
    // The process is watched until it ends, so that an error exit is reported. It is
    // never deleted while it runs: a QProcess destroyed while running kills its program,
    // and the spreadsheet with the operator's workbook must outlive this program.
    static void watch(const QString &program, const QStringList &arguments)
    {
        auto *process = new QProcess;
        process->setStandardOutputFile(QProcess::nullDevice());
        auto errors = std::make_shared<QByteArray>();   // the last of what it wrote to stderr
        QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errors] {
            *errors = (*errors + process->readAllStandardError()).right(600);
        });
        QObject::connect(process, &QProcess::finished, process, [process, errors, program](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status == QProcess::NormalExit && code == 0)
                return;
            *errors += process->readAllStandardError();
            const QString said = QString::fromLocal8Bit(errors->right(600)).trimmed();
            reportFailure(QStringLiteral("电子表格程序“%1”%2，工作簿可能没有打开%3")
                              .arg(QDir::toNativeSeparators(program),
                                   status == QProcess::CrashExit ? QStringLiteral("意外终止")
                                                                 : QStringLiteral("出错退出（退出码 %1）").arg(code),
                                   said.isEmpty() ? QString() : QStringLiteral("：") + said));
        });
        process->start(program, arguments);
        if (!process->waitForStarted()) {
            delete process;
            throw EngineError(QStringLiteral("不能启动电子表格程序“%1”").arg(QDir::toNativeSeparators(program)));
        }
    }
};

} // namespace

SpreadsheetPrograms &SpreadsheetPrograms::standard()
{
    static InstalledPrograms computer;
    return computer;
}

void SpreadsheetPrograms::setFailureReport(std::function<void(const QString &)> report)
{
    failureReport() = std::move(report);
}
