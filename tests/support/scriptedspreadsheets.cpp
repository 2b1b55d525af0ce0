/*
 * Runs read-xlsx.py from the BQ_TEST_SUPPORT folder on a workbook and parses its output as JSON,
 * failing the current test with an empty object when it exceeds a minute or exits non-zero.
 */
#include "scriptedspreadsheets.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTest>

QJsonObject readXlsx(const QString &path)
{
    QProcess reader;
    reader.start(qEnvironmentVariable("BQ_TEST_SUPPORT") + QStringLiteral("/read-xlsx.py"), {path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("openpyxl could not read %1: %2").arg(path, QString::fromUtf8(reader.readAllStandardError()))),
                     __FILE__, __LINE__);
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}
