/*
 * Appends dated one-line entries to a log file and, before a write would push the file past half
 * of limitBytes, moves it to a ".1" copy and starts a new one. Failures are returned as text and
 * never thrown.
 */
#include "linklog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

LinkLog::LinkLog(QString path) : m_path(std::move(path))
{
}

QString LinkLog::write(const QString &line)
{
    // One line an entry, also for a server's message of several.
    const QByteArray entry
        = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + line.simplified() + QLatin1Char('\n')).toUtf8();
    // A missing file reads as size 0, so it is not rotated. With limitBytes at 1 MiB, rotation
    // happens once the file plus this entry would exceed 524288 bytes.
    if (QFileInfo(m_path).size() + entry.size() > limitBytes / 2) {
        const QString older = m_path + QStringLiteral(".1");
        // The old copy is removed first because QFile::rename does not overwrite an existing
        // target.
        QFile::remove(older);
        if (!QFile::rename(m_path, older))
            return QStringLiteral("同步日志“%1”不能改名为“%2”").arg(m_path, older);
    }
    QFile log(m_path);
    if (!log.open(QIODevice::Append) || log.write(entry) != entry.size())
        return QStringLiteral("同步日志“%1”写不进：%2").arg(m_path, log.errorString());
    return {};
}

QString LinkLog::besideDatabase(const QString &databasePath)
{
    // The result is an absolute path in the database's directory, whatever the database file is
    // called.
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("chain-link.log"));
}
