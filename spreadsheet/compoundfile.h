#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// One stream of an OLE compound file (the container of Excel workbooks), by its name in
// the root storage; none when the file has no such stream. Throws WorkbookError when the
// bytes are no compound file or its sector tables are damaged; never reads outside the
// bytes given.
std::optional<QByteArray> compoundFileStream(const QByteArray &file, const QString &name);
