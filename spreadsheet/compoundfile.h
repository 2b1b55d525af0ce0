#pragma once

#include <QByteArray>
#include <QString>

// One stream of an OLE compound file (the container of Excel 97-2003 workbooks), by its
// name in the root storage. Throws EngineError when the bytes are no compound file or
// its sector tables are damaged; never reads outside the bytes given.
QByteArray compoundFileStream(const QByteArray &file, const QString &name);
