#pragma once

#include <QString>

// A chain station's log of its link to the server, beside its database, for the shop's
// technician: each connection, pull, first copy's page, batch size and time, and every
// error, one dated line each. When the file reaches half of `limitBytes` it is renamed to
// NAME.1 (replacing the one before) and begun anew, so the two never hold more than that.
class LinkLog {
public:
    static constexpr qint64 limitBytes = 1 << 20;

    explicit LinkLog(QString path);
    QString path() const { return m_path; }
    // Appends the line (its line breaks made spaces); returns what went wrong when it could
    // not, else an empty text.
    QString write(const QString &line);

    // The log of the station whose database is `databasePath`.
    static QString besideDatabase(const QString &databasePath);

private:
    QString m_path;
};
