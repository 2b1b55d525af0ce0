// Feeds arbitrary bytes to the .xlsx reader: it must answer with sheets or with an
// WorkbookError, and never crash, read outside its memory or hang. Input that starts like
// a zip archive is read as one. Any other input is the parts of a workbook, separated by
// NUL bytes (which XML never holds): the sheet, the shared strings, the styles, the
// workbook and its relationships; they are packed into an archive here, so that mutations
// reach the XML rather than stumble on zip checksums. Parts left out are those of a plain
// workbook of one sheet.
#include "workbookerror.h"
#include "workbookconnection.h"

#include <zip.h>

#include <QList>
#include <cstddef>
#include <cstdint>

namespace {

const char *const partNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                                  "xl/_rels/workbook.xml.rels"};

const QByteArray plainParts[] = {
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>",
    "<sst><si><t>药品编号</t></si></sst>",
    "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>",
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"s\" r:id=\"rId1\"/></sheets></workbook>",
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>",
};

const QByteArray packageRelationships =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

// The entries stored as they are, in a zip archive written by libzip in memory.
QByteArray archiveOf(const QList<std::pair<const char *, QByteArray>> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(memory);
    zip_t *archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    for (const auto &[name, data] : entries) {
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    zip_close(archive);
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_source_stat(memory, &stat) == 0 && zip_source_open(memory) == 0) {
        bytes.resize(qsizetype(stat.size));
        bytes.resize(qsizetype(qMax<zip_int64_t>(0, zip_source_read(memory, bytes.data(), stat.size))));
        zip_source_close(memory);
    }
    zip_source_free(memory);
    zip_error_fini(&error);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray file = input;
    if (!input.startsWith("PK")) {
        const QList<QByteArray> given = input.split('\0');
        QList<std::pair<const char *, QByteArray>> entries{{"_rels/.rels", packageRelationships}};
        for (int i = 0; i < 5; ++i)
            entries.append({partNames[i], i < given.size() ? given.at(i) : plainParts[i]});
        file = archiveOf(entries);
    }
    try {
        readWorkbook(file, QStringLiteral("s.xlsx"));
    } catch (const WorkbookError &) {
        // A file that is no workbook is refused; that is the expected answer.
    }
    return 0;
}
