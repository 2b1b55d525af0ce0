#include "biffworkbook.h"

#include "compoundfile.h"
#include "datenumbers.h"
#include "readingmeter.h"
#include "workbookerror.h"

#include <QHash>
#include <QtEndian>
#include <cstring>

namespace {

enum Record : quint16 {
    Formula = 0x0006, Eof = 0x000A, DateMode = 0x0022, FilePass = 0x002F, Continue = 0x003C, BoundSheet = 0x0085,
    MulRk = 0x00BD, Xf = 0x00E0, Sst = 0x00FC, LabelSst = 0x00FD, Number = 0x0203, Label = 0x0204,
    BoolErr = 0x0205, String = 0x0207, Rk = 0x027E, Format = 0x041E, Bof = 0x0809,
};

constexpr int maxColumns = 256;

[[noreturn]] void damaged()
{
    throw WorkbookError(QStringLiteral("工作簿文件已损坏，无法读取。"));
}

[[noreturn]] void olderFormat()
{
    throw WorkbookError(QStringLiteral("工作簿是 Excel 5.0/95 的旧格式，无法读取。"
                                     "请在电子表格程序中另存为 Excel 97-2003 工作簿（.xls），再导入。"));
}

[[noreturn]] void passwordToOpen()
{
    throw WorkbookError(QStringLiteral("工作簿设有打开密码（已加密），无法读取。请在电子表格程序中取消密码后另存，再导入。"));
}

// Iterates over the records of the stream from an offset. A record's data together with the
// CONTINUE records after it is one logical record. A text's characters that run over into
// a CONTINUE record start there with a fresh option byte; the rich-text runs and phonetic
// block of a shared string just go on.
class RecordReader {
public:
    RecordReader(const QByteArray &stream, qsizetype offset) : m_stream(stream), m_next(offset) {}

    bool next()
    {
        if (m_next + 4 > m_stream.size())
            return false;
        m_type = u16At(m_next);
        m_pieces.clear();
        qsizetype at = m_next;
        do {
            const quint16 length = u16At(at + 2);
            if (at + 4 + length > m_stream.size())
                damaged();
            m_pieces << Piece{at + 4, at + 4 + length};
            at += 4 + length;
        } while (at + 4 <= m_stream.size() && u16At(at) == Continue && m_type != Continue);
        m_next = at;
        m_piece = 0;
        m_pos = m_pieces.first().begin;
        return true;
    }

    quint16 type() const { return m_type; }
    qsizetype offset() const { return m_next; }   // of the next record
    qsizetype size() const { return m_pieces.first().end - m_pieces.first().begin; }   // first piece

    quint8 u8() { return quint8(*take(1)); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    double f64()
    {
        double value;
        std::memcpy(&value, take(8), 8);
        return qFromLittleEndian(value);
    }
    void skip(qsizetype bytes)
    {
        while (bytes > 0) {
            if (m_pos == m_pieces.at(m_piece).end)
                nextPiece();
            const qsizetype step = qMin(bytes, m_pieces.at(m_piece).end - m_pos);
            m_pos += step;
            bytes -= step;
        }
    }

    // XLUnicodeString (16-bit length) or ShortXLUnicodeString (8-bit length), with the
    // rich-text runs and phonetic data of shared strings skipped.
    QString text(bool shortLength = false)
    {
        const quint16 characters = shortLength ? u8() : u16();
        const quint8 flags = u8();
        const quint16 runs = (flags & 0x08) ? u16() : 0;
        const quint32 extension = (flags & 0x04) ? u32() : 0;
        bool wide = flags & 0x01;
        QString result;
        result.reserve(characters);
        while (result.size() < characters) {
            if (m_pos == m_pieces.at(m_piece).end) {   // the characters go on in the next piece
                nextPiece();
                wide = u8() & 0x01;
            }
            const qsizetype here = (m_pieces.at(m_piece).end - m_pos) / (wide ? 2 : 1);
            const qsizetype count = qMin(qsizetype(characters - result.size()), here);
            if (count == 0)
                damaged();
            const char *bytes = take(count * (wide ? 2 : 1));
            if (wide)
                result.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes), count));
            else
                result.append(QString::fromLatin1(bytes, count));
        }
        skip(qsizetype(runs) * 4 + extension);
        return result;
    }

private:
    struct Piece {
        qsizetype begin, end;
    };

    quint16 u16At(qsizetype at) const { return qFromLittleEndian<quint16>(m_stream.constData() + at); }

    void nextPiece()
    {
        if (++m_piece >= m_pieces.size())
            damaged();
        m_pos = m_pieces.at(m_piece).begin;
    }

    // `bytes` bytes in one piece: a value never straddles two pieces, only the parts of
    // texts and the runs and blocks skipped after them.
    const char *take(qsizetype bytes)
    {
        if (m_pos == m_pieces.at(m_piece).end && m_piece + 1 < m_pieces.size())
            nextPiece();
        if (m_pos + bytes > m_pieces.at(m_piece).end)
            damaged();
        const char *at = m_stream.constData() + m_pos;
        m_pos += bytes;
        return at;
    }

    const QByteArray &m_stream;
    qsizetype m_next;
    quint16 m_type = 0;
    QVector<Piece> m_pieces;
    int m_piece = 0;
    qsizetype m_pos = 0;
};

double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return (rk & 0x01) ? value / 100 : value;
}

} // namespace

BiffWorkbook BiffWorkbook::fromFile(const QByteArray &file)
{
    // Excel 5.0/95 keeps its records in a stream called "Book", later versions in "Workbook".
    if (std::optional<QByteArray> stream = compoundFileStream(file, QStringLiteral("Workbook")))
        return BiffWorkbook(std::move(*stream));
    if (compoundFileStream(file, QStringLiteral("Book")))
        olderFormat();
    // An .xlsx saved with a password to open is a compound file around its encrypted package.
    if (compoundFileStream(file, QStringLiteral("EncryptedPackage")))
        passwordToOpen();
    throw WorkbookError(QStringLiteral("外部表不是预期的格式。"));
}

BiffWorkbook::BiffWorkbook(QByteArray stream) : m_stream(std::move(stream))
{
    RecordReader reader(m_stream, 0);
    const quint16 version = reader.next() && reader.type() == Bof && reader.size() >= 4 ? reader.u16() : 0;
    if (version == 0x0500)
        olderFormat();
    if (version != 0x0600)
        throw WorkbookError(QStringLiteral("外部表不是预期的格式。"));
    QHash<int, QString> formats;
    QVector<quint16> xfFormats;
    while (reader.next() && reader.type() != Eof) {
        switch (reader.type()) {
        case FilePass:   // everything after it is encrypted
            passwordToOpen();
        case BoundSheet: {
            const quint32 offset = reader.u32();
            reader.u8();
            const quint8 kind = reader.u8();
            const QString name = reader.text(true);
            if (kind == 0)   // worksheets; charts and macro sheets hold no rows
                m_sheets.add(name, offset);
            break;
        }
        case Sst: {
            reader.u32();
            const quint32 unique = reader.u32();
            m_strings.reserve(qMin<quint32>(unique, quint32(m_stream.size())));
            for (quint32 i = 0; i < unique; ++i)
                m_strings << reader.text();
            break;
        }
        case Format: {
            const quint16 index = reader.u16();
            formats.insert(index, reader.text());
            break;
        }
        case Xf:
            reader.u16();
            xfFormats << reader.u16();
            break;
        case DateMode:
            m_formats.dates1904 = reader.u16() == 1;
            break;
        default:
            break;
        }
    }
    for (const quint16 index : std::as_const(xfFormats))
        m_formats.kinds << numberKindOfFormatId(index, formats);
}

QStringList BiffWorkbook::sheetNames() const
{
    return m_sheets.names();
}

CellGrid BiffWorkbook::worksheet(const QString &name, ReadingMeter *meter) const
{
    const quint32 start = m_sheets.placeOf(name);
    RecordReader reader(m_stream, start);
    if (!reader.next() || reader.type() != Bof)
        damaged();

    QVector<CellGrid::Cell> cells;
    quint32 formulaCell = 0;
    bool formulaText = false;
    auto put = [&](quint16 row, quint16 column, const QVariant &value) {
        if (column < maxColumns)
            cells << CellGrid::Cell{row, column, value};
    };
    for (int records = 1; reader.next() && reader.type() != Eof; ++records) {
        if (meter && records % 4096 == 0)
            meter->at(reader.offset() - start, m_stream.size() - start);   // the stream's last sheet is the longest way
        const quint16 type = reader.type();
        if (type == String && formulaText) {   // the text a formula gave, right after it
            put(formulaCell >> 8, formulaCell & 0xFF, reader.text());
            formulaText = false;
            continue;
        }
        formulaText = false;
        switch (type) {
        case Number: {
            const quint16 row = reader.u16(), column = reader.u16(), xf = reader.u16();
            put(row, column, m_formats.value(xf, reader.f64()));
            break;
        }
        case Rk: {
            const quint16 row = reader.u16(), column = reader.u16(), xf = reader.u16();
            put(row, column, m_formats.value(xf, rkValue(reader.u32())));
            break;
        }
        case MulRk: {
            const quint16 row = reader.u16(), first = reader.u16();
            const qsizetype count = (reader.size() - 6) / 6;
            for (qsizetype i = 0; i < count; ++i) {
                const quint16 xf = reader.u16();
                put(row, quint16(first + i), m_formats.value(xf, rkValue(reader.u32())));
            }
            break;
        }
        case LabelSst: {
            const quint16 row = reader.u16(), column = reader.u16();
            reader.u16();
            const quint32 index = reader.u32();
            if (index >= quint32(m_strings.size()))
                damaged();
            put(row, column, m_strings.at(index));
            break;
        }
        case Label: {
            const quint16 row = reader.u16(), column = reader.u16();
            reader.u16();
            put(row, column, reader.text());
            break;
        }
        case BoolErr: {
            const quint16 row = reader.u16(), column = reader.u16();
            reader.u16();
            const quint8 value = reader.u8();
            if (reader.u8() == 0)   // errors such as #N/A have no value
                put(row, column, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            break;
        }
        case Formula: {
            // The result of the last calculation is kept with the formula: a number, or a
            // marker for a text (in the STRING record after it), a truth value or an error.
            const quint16 row = reader.u16(), column = reader.u16(), xf = reader.u16();
            quint8 result[8];
            for (quint8 &byte : result)
                byte = reader.u8();
            if (result[6] != 0xFF || result[7] != 0xFF) {
                double value;
                std::memcpy(&value, result, 8);
                put(row, column, m_formats.value(xf, qFromLittleEndian(value)));
            } else if (result[0] == 0 && column < maxColumns) {
                formulaCell = quint32(row) << 8 | column;
                formulaText = true;
            } else if (result[0] == 1) {
                put(row, column, result[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            }
            break;
        }
        default:
            break;
        }
    }

    return CellGrid(std::move(cells));
}
