#include "xlsxworkbook.h"

#include "readingmeter.h"
#include "workbookerror.h"
#include "xmlpieces.h"
#include "ziparchive.h"

#include <QDateTime>
#include <QDir>
#include <QThread>
#include <QUrl>
#include <QXmlStreamReader>
#include <cmath>
#include <atomic>
#include <functional>
#include <future>
#include <optional>

namespace {

[[noreturn]] void damaged(const QString &part, const QString &why)
{
    throw WorkbookError(QStringLiteral("工作簿文件已损坏，无法读取：“%1”%2。").arg(part, why));
}

// Reads a part of the package as XML, handing `read` the reader on its root element.
// Elements and attributes are known by their local names whatever their prefix, so
// namespaces are not resolved: that is a third of the time a large sheet takes.
// Parts of a workbook declare no document types; one that does is not read.
void readXml(QXmlStreamReader &xml, const QString &part, const std::function<void(QXmlStreamReader &)> &read)
{
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
        if (xml.tokenType() == QXmlStreamReader::DTD)
            damaged(part, QStringLiteral("含有文档类型定义"));
    }
    if (xml.isStartElement())
        read(xml);
    if (xml.hasError())
        damaged(part, QStringLiteral("第 %1 行的内容不是正确的 XML").arg(xml.lineNumber()));
}

// The same on the entry as it unpacks; when unpacking failed, that is the reason given.
void readPart(ZipArchive &zip, const QString &part, const std::function<void(QXmlStreamReader &)> &read)
{
    const std::unique_ptr<ZipEntry> entry = zip.open(part);
    QXmlStreamReader xml(entry.get());
    try {
        readXml(xml, part, read);
    } catch (const WorkbookError &) {
        if (!entry->failure().isEmpty())
            throw WorkbookError(entry->failure());
        throw;
    }
}

// Calls `child` for every element inside the current one. An element that `child`
// leaves unread is skipped.
void forEachChild(QXmlStreamReader &xml, const std::function<void(QStringView name)> &child)
{
    while (xml.readNextStartElement()) {
        child(xml.name());
        if (xml.isStartElement())
            xml.skipCurrentElement();
    }
}

// Texts in a package escape characters XML cannot hold as _xHHHH_ (and a literal "_x" as _x005F_x).
QString unescaped(const QString &text)
{
    qsizetype at = text.indexOf(QLatin1String("_x"));
    if (at < 0)
        return text;
    QString result;
    qsizetype from = 0;
    for (; at >= 0; at = text.indexOf(QLatin1String("_x"), at + 1)) {
        if (at < from || at + 7 > text.size() || text.at(at + 6) != u'_')
            continue;
        bool hex = false;
        const ushort code = text.mid(at + 2, 4).toUShort(&hex, 16);
        if (!hex)
            continue;
        result += QStringView(text).mid(from, at - from);
        result += QChar(code);
        from = at + 7;
    }
    result += QStringView(text).mid(from);
    return result;
}

// A string item (shared or inline): plain text, or rich-text runs whose texts join. The
// phonetic reading that East Asian writers add is no part of the text.
QString richText(QXmlStreamReader &xml)
{
    QString text;
    forEachChild(xml, [&](QStringView name) {
        if (name == u"t") {
            text += xml.readElementText();
        } else if (name == u"r") {
            forEachChild(xml, [&](QStringView run) {
                if (run == u"t")
                    text += xml.readElementText();
            });
        }
    });
    return unescaped(text);
}

// "AB12" as row 11, column 27 (from 0).
bool parseReference(QStringView reference, int *row, int *column)
{
    qsizetype at = 0;
    int c = 0;
    for (; at < reference.size() && at < 3; ++at) {
        const char16_t letter = reference.at(at).toUpper().unicode();
        if (letter < u'A' || letter > u'Z')
            break;
        c = c * 26 + (letter - u'A' + 1);
    }
    bool number = false;
    const int r = reference.mid(at).toInt(&number);
    if (at == 0 || c > 16384 || !number || r < 1 || r > CellGridBuilder::maxRows || !reference.at(at).isDigit())
        return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

struct Relationship {
    QString type;     // its last word: worksheet, sharedStrings, styles, officeDocument...
    QString target;   // the entry it points to
};

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// The relationships of a part, from the entry beside it in _rels; none when it has none.
QHash<QString, Relationship> relationshipsOf(ZipArchive &zip, const QString &part)
{
    const QString folder = folderOf(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    const QString rels = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + file + QStringLiteral(".rels");
    QHash<QString, Relationship> relationships;
    if (!zip.contains(rels))
        return relationships;
    readPart(zip, rels, [&](QXmlStreamReader &xml) {
        forEachChild(xml, [&](QStringView name) {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name != u"Relationship" || attributes.value(QLatin1String("TargetMode")) == u"External")
                return;
            const QString target = QUrl::fromPercentEncoding(attributes.value(QLatin1String("Target")).toUtf8());
            const QString type = attributes.value(QLatin1String("Type")).toString();
            relationships.insert(attributes.value(QLatin1String("Id")).toString(),
                                 {type.mid(type.lastIndexOf(u'/') + 1),
                                  target.startsWith(u'/') ? target.mid(1)
                                                          : QDir::cleanPath(folder.isEmpty() ? target : folder + u'/' + target)});
        });
    });
    return relationships;
}

// Reads the pieces of a part (see cutBetweenChildren) at once, each on a thread of its
// own, and puts what they give together in order. A piece that fails to read sends the
// whole part through `read`: a piece cut where it should not have been reads whole,
// and a damaged part is told of as when read whole.
template <typename Result>
Result readInPieces(QByteArrayView part, const QVector<XmlPiece> &pieces, const std::function<Result(QIODevice &)> &read,
                    const std::function<void(Result &, Result &&later)> &append)
{
    const auto readPiece = [&read](const XmlPiece &piece) {
        XmlPieceDevice device(piece);
        return read(device);
    };
    if (pieces.size() < 2)
        return readPiece(XmlPiece{part});
    try {
        std::vector<std::future<Result>> others;
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
            others.push_back(std::async(std::launch::async, readPiece, std::cref(pieces.at(i))));
        Result last = readPiece(pieces.last());
        Result whole = others.front().get();
        for (std::size_t i = 1; i < others.size(); ++i)
            append(whole, others[i].get());
        append(whole, std::move(last));
        return whole;
    } catch (const WorkbookError &) {
        return readPiece(XmlPiece{part});
    }
}

// How many pieces a large part is read in: one for each core, and never fewer than two,
// so that a machine of one core reads as all others do.
int pieceCount()
{
    return qMax(2, QThread::idealThreadCount());
}

QStringList sharedStrings(const QByteArray &part, const QString &name)
{
    auto read = [&name](QIODevice &document) {
        QStringList strings;
        QXmlStreamReader xml(&document);
        readXml(xml, name, [&](QXmlStreamReader &reader) {
            forEachChild(reader, [&](QStringView item) {
                if (item == u"si")
                    strings << richText(reader);
            });
        });
        return strings;
    };
    const auto readCut = [&read](const QByteArray &document) {
        return readInPieces<QStringList>(document, cutBetweenChildren(document, "sst", "si", pieceCount(), {}), read,
                                         [](QStringList &strings, QStringList &&later) { strings += later; });
    };
    // The runs' formatting is left out before reading (see withoutElement); a table that
    // then fails to read is read as it came, and so told of as it is.
    if (const std::optional<QByteArray> lean = withoutElement(part, "rPr")) {
        try {
            return readCut(*lean);
        } catch (const WorkbookError &) {
        }
    }
    return readCut(part);
}

QString targetOfType(const QHash<QString, Relationship> &relationships, const QString &type)
{
    for (const Relationship &relationship : relationships)
        if (relationship.type == type)
            return relationship.target;
    return {};
}

} // namespace

XlsxWorkbook::XlsxWorkbook(QByteArray file) : m_zip(std::make_unique<ZipArchive>(std::move(file)))
{
    readWorkbookPart();
}

XlsxWorkbook::~XlsxWorkbook() = default;

void XlsxWorkbook::readWorkbookPart()
{
    const QString workbook = targetOfType(relationshipsOf(*m_zip, QString()), QStringLiteral("officeDocument"));
    if (workbook.isEmpty() || !m_zip->contains(workbook))
        throw WorkbookError(QStringLiteral("这个 zip 文件不是 Excel 工作簿（.xlsx），无法读取。"));
    const QHash<QString, Relationship> parts = relationshipsOf(*m_zip, workbook);
    readPart(*m_zip, workbook, [&](QXmlStreamReader &xml) {
        forEachChild(xml, [&](QStringView name) {
            if (name == u"workbookPr") {
                const QStringView date1904 = xml.attributes().value(QLatin1String("date1904"));
                m_formats.dates1904 = date1904 == u"1" || date1904 == u"true";
            } else if (name == u"sheets") {
                forEachChild(xml, [&](QStringView) {
                    QString id;
                    for (const QXmlStreamAttribute &attribute : xml.attributes())
                        if (attribute.name() == u"id" && attribute.qualifiedName() != u"id")   // r:id
                            id = attribute.value().toString();
                    const Relationship sheet = parts.value(id);
                    if (sheet.type == u"worksheet")   // chart sheets and macro sheets hold no rows
                        m_sheets.add(xml.attributes().value(QLatin1String("name")).toString(), sheet.target);
                });
            }
        });
    });

    // A large list holds almost as much in its shared strings as in its sheet: they are
    // unpacked and read beside the sheet, on a thread of their own. They count against
    // the archive's limit here, before the sheet does.
    const QString strings = targetOfType(parts, QStringLiteral("sharedStrings"));
    if (!strings.isEmpty()) {
        m_zip->open(strings);
        m_strings = std::async(std::launch::async, [zip = m_zip->another(), strings] {
                        return sharedStrings(zip->read(strings), strings);
                    }).share();
    }

    const QString styles = targetOfType(parts, QStringLiteral("styles"));
    if (!styles.isEmpty()) {
        QHash<int, QString> formats;
        QVector<int> cellFormats;
        readPart(*m_zip, styles, [&](QXmlStreamReader &xml) {
            forEachChild(xml, [&](QStringView name) {
                if (name == u"numFmts") {
                    forEachChild(xml, [&](QStringView) {
                        const QXmlStreamAttributes attributes = xml.attributes();
                        formats.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                                       attributes.value(QLatin1String("formatCode")).toString());
                    });
                } else if (name == u"cellXfs") {
                    forEachChild(xml, [&](QStringView) { cellFormats << xml.attributes().value(QLatin1String("numFmtId")).toInt(); });
                }
            });
        });
        for (const int id : std::as_const(cellFormats))
            m_formats.kinds << numberKindOfFormatId(id, formats);
    }
}

QStringList XlsxWorkbook::sheetNames() const
{
    return m_sheets.names();
}

namespace {

// The cells of a sheet's part, or of a piece of it. A shared string's cell holds the
// string's index (an int; numbers are doubles) until the strings are read: so the cells
// stay in the sheet's order and need no sorting. `advanced` is told, now and then, how
// many more characters of the part are read.
CellGridBuilder sheetCells(QIODevice &document, const QString &part, const CellFormatKinds &formats,
                           const std::function<void(qint64 characters)> &advanced)
{
    CellGridBuilder cells;
    int row = -1, column = -1;
    auto readCell = [&](QXmlStreamReader &xml) {
        int cellRow = row;
        QString type;
        int style = 0;
        {   // let go of the attributes before reading on, or the reader copies them
            const QXmlStreamAttributes attributes = xml.attributes();
            const QStringView reference = attributes.value(QLatin1String("r"));
            if (reference.isEmpty())
                ++column;   // a cell without its reference follows the one before it
            else if (!parseReference(reference, &cellRow, &column))
                damaged(part, QStringLiteral("第 %1 行的单元格“%2”不合规范").arg(xml.lineNumber()).arg(reference));
            if (column >= 16384)
                damaged(part, QStringLiteral("第 %1 行的单元格超出了工作表").arg(xml.lineNumber()));
            const QStringView typeName = attributes.value(QLatin1String("t"));
            if (!typeName.isEmpty() && typeName != u"n")
                type = typeName.toString();
            style = attributes.value(QLatin1String("s")).toInt();
        }
        QString text;
        std::optional<QString> inlineText;
        bool formula = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"v") {
                text = xml.readElementText();
            } else if (xml.name() == u"is") {
                inlineText = richText(xml);
            } else {
                formula = formula || xml.name() == u"f";
                xml.skipCurrentElement();
            }
        }
        auto wrong = [&] {
            damaged(part, QStringLiteral("第 %1 行的单元格值“%2”不合规范").arg(xml.lineNumber()).arg(text));
        };
        QVariant value;
        if (type == u"inlineStr") {
            value = inlineText.value_or(QString());
        } else if (text.isEmpty() || type == u"e") {   // errors such as #N/A have no value
        } else if (type == u"s") {
            bool number = false;
            const int index = text.toInt(&number);
            if (!number || index < 0)
                wrong();
            value = index;
        } else if (type == u"str") {
            value = unescaped(text);
        } else if (type == u"b") {
            if (text != u"0" && text != u"1")
                wrong();
            value = text == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == u"d") {
            const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
            const QDate day = QDate::fromString(text, Qt::ISODate);
            if (!moment.isValid() && !day.isValid())
                wrong();
            value = day.isValid() ? QVariant(day) : QVariant(moment);
        } else if (type.isEmpty()) {
            bool number = false;
            const double figure = text.toDouble(&number);
            if (!number || !std::isfinite(figure))
                wrong();
            value = formats.value(style, figure);
        } else {
            damaged(part, QStringLiteral("第 %1 行的单元格类型“%2”不合规范").arg(xml.lineNumber()).arg(type));
        }
        // A formula's text result may be empty; a number never is: the writer kept none.
        if (formula && text.isEmpty() && type != u"str")
            value = QVariant::fromValue(UncalculatedFormula());
        if (!value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty()))
            cells.put(cellRow, column, std::move(value));
    };

    QXmlStreamReader reader(&document);
    int rowsRead = 0;
    qint64 told = 0;
    readXml(reader, part, [&](QXmlStreamReader &xml) {
        forEachChild(xml, [&](QStringView element) {
            if (element != u"sheetData")
                return;
            forEachChild(xml, [&](QStringView rowName) {
                if (rowName != u"row")
                    return;
                {
                    const QXmlStreamAttributes attributes = xml.attributes();
                    const QStringView number = attributes.value(QLatin1String("r"));
                    bool valid = true;
                    row = number.isEmpty() ? row + 1 : number.toInt(&valid) - 1;   // a row without its number follows the one before
                    if (!valid || row < 0 || row >= CellGridBuilder::maxRows)
                        damaged(part, QStringLiteral("第 %1 行的行号“%2”不合规范").arg(xml.lineNumber()).arg(number));
                }
                column = -1;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"c")
                        readCell(xml);
                    else
                        xml.skipCurrentElement();
                }
                if (++rowsRead % 1024 == 0) {
                    advanced(xml.characterOffset() - told);
                    told = xml.characterOffset();
                }
            });
        });
    });

    return cells;
}

} // namespace

CellGrid XlsxWorkbook::worksheet(const QString &name, ReadingMeter *meter) const
{
    const QString &part = m_sheets.placeOf(name);
    const QByteArray document = m_zip->read(part);
    // The pieces' readers tell together how much of the part they have read.
    std::atomic<qint64> read{0};
    const auto advanced = [&](qint64 characters) {
        if (meter)
            meter->at(read += characters, document.size());
    };
    // A piece must begin at a row with its number: a row without one follows the row before.
    const auto numbered = [](QByteArrayView row) { return startTagHasAttribute(row, "r"); };
    CellGridBuilder cells = readInPieces<CellGridBuilder>(
        document, cutBetweenChildren(document, "sheetData", "row", pieceCount(), numbered),
        [&](QIODevice &piece) { return sheetCells(piece, part, m_formats, advanced); },
        [](CellGridBuilder &grid, CellGridBuilder &&later) { grid.append(std::move(later)); });

    const QStringList strings = m_strings.valid() ? m_strings.get() : QStringList();
    cells.changeValues([&](QVariant &value) {
        if (value.typeId() != QMetaType::Int)
            return;
        const int index = value.toInt();
        if (index >= strings.size())
            damaged(part, QStringLiteral("的单元格引用了不存在的共享字符串 %1").arg(index));
        value = strings.at(index);
    });
    return cells.take();
}
