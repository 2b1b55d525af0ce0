/*
 * Writes a prepared report as PDF, JPEG pictures or an Excel workbook through Exports, and keeps
 * the kind and folder of the last export in two file-level variables. write stores them only after
 * the export returns, so an export that throws leaves the previous choice in place. repeat reads
 * them back, builds a free file name from the document's name and calls write again.
 */
#include "lastexport.h"

#include "documentname.h"
#include "exports.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

LastExport::Kind lastKind = LastExport::Kind::Pdf;
QString lastFolder;

QString suffixOf(LastExport::Kind kind)
{
    switch (kind) {
    case LastExport::Kind::Pdf: return QStringLiteral("pdf");
    case LastExport::Kind::Jpeg: return QStringLiteral("jpg");
    case LastExport::Kind::Xlsx: return QStringLiteral("xlsx");
    }
    // Reached only for a value outside the three kinds.
    return {};
}

// Whether an export to `path` would overwrite a file: pictures are numbered after it.
bool taken(LastExport::Kind kind, const QString &path)
{
    if (kind != LastExport::Kind::Jpeg)
        return QFileInfo::exists(path);
    const QFileInfo info(path);
    // For "Label.jpg" this looks for "Label-1.jpg", the first picture's name.
    return QFileInfo::exists(info.dir().filePath(QStringLiteral("%1-1.%2").arg(info.completeBaseName(), info.suffix())));
}

} // namespace

void LastExport::write(const PreparedReport &prepared, Kind kind, const QString &path)
{
    switch (kind) {
    case Kind::Pdf: Exports::pdf(prepared, path); break;
    case Kind::Jpeg: Exports::images(prepared, path, 300); break;
    case Kind::Xlsx: Exports::xlsx(prepared, path); break;
    }
    lastKind = kind;
    lastFolder = QFileInfo(path).absolutePath();
}

QString LastExport::repeat(const PreparedReport &prepared)
{
    const QDir folder(lastFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : lastFolder);
    // Creates the folder, and any missing parent, before the export writes into it.
    folder.mkpath(QStringLiteral("."));
    // Goods names may hold characters a file name cannot ("10mg/片").
    static const QRegularExpression unfit(QStringLiteral(R"([/\\:*?"<>|])"));
    const QString name = documentName(prepared).replace(unfit, QStringLiteral("_"));
    const QString suffix = suffixOf(lastKind);
    QString path = folder.filePath(QStringLiteral("%1.%2").arg(name, suffix));
    // With "Label.pdf" and "Label (2).pdf" already present, n reaches 3 and "Label (3).pdf" is
    // written.
    for (int n = 2; taken(lastKind, path); ++n)
        path = folder.filePath(QStringLiteral("%1 (%2).%3").arg(name).arg(n).arg(suffix));
    write(prepared, lastKind, path);
    return path;
}
