/*
 * Joins PDFs that each have one classic cross-reference table and a flat page tree into a single
 * PDF. `read` uses the table to cut each file into per-object texts and finds its catalogue,
 * information and page list. `joinPdfDocuments` then numbers the objects of all parts
 * consecutively, dropping the later parts' catalogue, information and page tree node and pointing
 * their references at the first part's. `renumbered` rewrites each object, and `withKids` rewrites
 * the first page tree node to hold every page. Header, objects, a fresh table and a trailer are
 * written last; every shape the code does not expect ends in `unreadable`.
 */
#include "pdfjoin.h"

#include "reporterror.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {

// Every refusal comes through here, so a caller has one exception type, ReportError, to catch.
[[noreturn]] void unreadable(const QString &why)
{
    throw ReportError(QStringLiteral("不能合并 PDF 文件：%1").arg(why));
}

// The PDF white-space characters, NUL among them.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// Checks that a digit run stands at a token boundary, so the digits of a name such as /F12 are
// never taken for an object number.
bool isDelimiter(char c)
{
    return isSpace(c) || QByteArrayView("/[]<>(){}%").contains(c);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns the first index at or after `at` whose byte is not of `kind`, or `end`.
qsizetype skip(const QByteArray &text, qsizetype at, qsizetype end, bool (*kind)(char))
{
    while (at < end && kind(text.at(at)))
        ++at;
    return at;
}

// Where the reference "number generation R" that starts at `at` ends, or 0 when none does.
qsizetype referenceEnd(const QByteArray &text, qsizetype at, qsizetype end)
{
    const qsizetype numberEnd = skip(text, at, end, isDigit);
    const qsizetype generation = skip(text, numberEnd, end, isSpace);
    const qsizetype generationEnd = skip(text, generation, end, isDigit);
    const qsizetype r = skip(text, generationEnd, end, isSpace);
    // Each part must be present and R must end the token. For "12 0 R/" at 0 the parts end at 2,
    // 3, 4 and 5, byte 6 is a delimiter, and 6 is returned. For "12 0 obj" the byte at r is 'o',
    // so 0 is returned. 0 can mean "none" because a reference ends at 1 or later.
    if (numberEnd == generation || generation == generationEnd || generationEnd == r || r >= end || text.at(r) != 'R'
        || (r + 1 < end && !isDelimiter(text.at(r + 1))))
        return 0;
    return r + 1;
}

// An object as it stands in its document: "N 0 obj" through "endobj", stream bytes and all.
struct SourceObject {
    int number = 0;
    QByteArray text;
};

// One source file cut into objects, with the numbers of its catalogue, information, page tree node
// and pages; 0 means not found.
struct Document {
    QList<SourceObject> objects; // by number
    QHash<int, qsizetype> index; // object number -> place in `objects`
    qsizetype headerEnd = 0;     // the header's bytes stand before the first object
    int root = 0;
    int info = 0;
    int pages = 0;
    QList<int> kids;

    // Throws rather than returning an empty text, so a dangling reference stops the join.
    const QByteArray &object(int number) const
    {
        const auto at = index.constFind(number);
        if (at == index.constEnd())
            unreadable(QStringLiteral("缺少对象 %1").arg(number));
        return objects.at(*at).text;
    }
};

int referenceAfter(const QByteArray &text, const char *key)
{
    // Only generation 0 references match. Latin-1 maps each byte to one character, so binary bytes
    // cannot upset the match.
    const QRegularExpression pattern(QStringLiteral("%1\\s+(\\d+)\\s+0\\s+R").arg(QRegularExpression::escape(QLatin1String(key))));
    const auto match = pattern.match(QString::fromLatin1(text));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The text of an object up to its stream, if it has one: only there can references stand.
qsizetype dictionaryEnd(const QByteArray &text)
{
    // "stream" counts only after a delimiter and before CR or LF. "endstream" has a 'd' before it
    // and is passed over, and at > 0 keeps at - 1 in range.
    for (qsizetype at = text.indexOf("stream"); at > 0; at = text.indexOf("stream", at + 6)) {
        const char after = at + 6 < text.size() ? text.at(at + 6) : '\0';
        if (isDelimiter(text.at(at - 1)) && (after == '\r' || after == '\n'))
            return at;
    }
    return text.size();
}

Document read(const QByteArray &data)
{
    Document document;
    // The last startxref names the table, which must lie before it and start with "xref".
    const qsizetype startxref = data.lastIndexOf("startxref");
    if (startxref < 0)
        unreadable(QStringLiteral("没有交叉引用表"));
    bool ok = false;
    const qsizetype xref = data.mid(startxref + 9, 24).simplified().split(' ').value(0).toLongLong(&ok);
    if (!ok || xref < 0 || xref >= startxref || !data.mid(xref, 4).startsWith("xref"))
        unreadable(QStringLiteral("交叉引用表的位置不对"));
    const qsizetype trailer = data.indexOf("trailer", xref);
    if (trailer < 0 || trailer > startxref)
        unreadable(QStringLiteral("没有文件尾"));
    const QByteArray trailerText = data.mid(trailer, startxref - trailer);
    // /Prev marks an incrementally updated file and /XRefStm a cross-reference stream; neither is
    // read here.
    if (trailerText.contains("/Prev") || trailerText.contains("/XRefStm"))
        unreadable(QStringLiteral("文件经过增量修改"));
    document.root = referenceAfter(trailerText, "/Root");
    document.info = referenceAfter(trailerText, "/Info");

    // The table: subsections of "first count", each followed by its entries.
    QList<std::pair<qsizetype, int>> offsets; // where each object in use starts
    // A two-token line starts a subsection, such as "0 3" followed by three entries. An entry has
    // three tokens, a ten-digit offset, a generation and n or f, so it is never taken for a
    // subsection head. Only objects in use (n) are kept, and l += count skips the entries just
    // read.
    const QList<QByteArray> lines = data.mid(xref + 4, trailer - xref - 4).split('\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QList<QByteArray> head = lines.at(l).simplified().split(' ');
        if (head.size() != 2)
            continue;
        const int first = head.at(0).toInt();
        const int count = head.at(1).toInt();
        if (count < 0 || l + count >= lines.size())
            unreadable(QStringLiteral("交叉引用表不完整"));
        for (int n = 0; n < count; ++n) {
            const QList<QByteArray> entry = lines.at(l + 1 + n).simplified().split(' ');
            if (entry.size() != 3 || entry.at(0).size() != 10)
                unreadable(QStringLiteral("交叉引用表有误"));
            if (entry.at(2) == "n")
                offsets.append({entry.at(0).toLongLong(), first + n});
        }
        l += count;
    }
    if (offsets.isEmpty())
        unreadable(QStringLiteral("没有对象"));
    // Sorted by offset, each object runs up to where the next one starts, and the last one up to
    // the table. Bytes before the first object are the header.
    std::sort(offsets.begin(), offsets.end());
    document.headerEnd = offsets.first().first;
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        const auto [start, number] = offsets.at(i);
        const qsizetype end = i + 1 < offsets.size() ? offsets.at(i + 1).first : xref;
        const QByteArray text = data.mid(start, end - start);
        // The generation must be 0 and the text must end in endobj, or the table's offsets do not
        // match the file.
        if (!text.startsWith(QByteArray::number(number) + " 0 obj") || !text.trimmed().endsWith("endobj"))
            unreadable(QStringLiteral("对象 %1 的位置不对").arg(number));
        document.objects.append({number, text});
    }
    // `objects` is sorted by number, and `index` maps each number to its position.
    std::sort(document.objects.begin(), document.objects.end(),
              [](const SourceObject &a, const SourceObject &b) { return a.number < b.number; });
    for (qsizetype i = 0; i < document.objects.size(); ++i)
        document.index.insert(document.objects.at(i).number, i);

    document.pages = referenceAfter(document.object(document.root), "/Pages");
    const QByteArray &pages = document.object(document.pages);
    // The page list runs from the first '[' after /Kids to the next ']'.
    const qsizetype open = pages.indexOf("/Kids");
    const qsizetype from = pages.indexOf('[', open);
    const qsizetype to = pages.indexOf(']', from);
    if (open < 0 || from < 0 || to < 0)
        unreadable(QStringLiteral("没有页面列表"));
    static const QRegularExpression kid(QStringLiteral("(\\d+)\\s+0\\s+R"));
    static const QRegularExpression pageType(QStringLiteral("/Type\\s*/Page\\b"));
    for (auto match = kid.globalMatch(QString::fromLatin1(pages.mid(from, to - from))); match.hasNext();) {
        const int number = match.next().captured(1).toInt();
        // "/Type /Pages" fails the \b after Page, so a kid that is itself a page tree node refuses
        // the file. Only the kid's first 200 bytes are searched.
        if (!pageType.match(QString::fromLatin1(document.object(number).left(200))).hasMatch())
            unreadable(QStringLiteral("页面列表分了层"));
        document.kids.append(number);
    }
    return document;
}

// The object under its new number with every reference renumbered; strings and stream
// bytes are copied as they stand.
QByteArray renumbered(const SourceObject &object, const std::function<int(int)> &newNumber)
{
    // The dictionary part is copied piece by piece and the stream part unchanged. Literal strings,
    // with nesting and backslash escapes, and hex strings are copied whole, so digits inside them
    // are never rewritten. "<<" is taken as two bytes so that it is not read as a hex string. A
    // digit run is copied as one piece, so its later digits are never taken for the start of a
    // reference.
    const QByteArray &text = object.text;
    QByteArray out = QByteArray::number(newNumber(object.number)) + " 0 obj";
    const qsizetype end = dictionaryEnd(text);
    // The first "obj" is the one in the "N 0 obj" header.
    for (qsizetype at = text.indexOf("obj") + 3; at < end;) {
        const char c = text.at(at);
        qsizetype stop = at + 1;
        if (c == '(') { // a literal string, nested brackets and escapes included
            for (int depth = 1; stop < end && depth > 0; ++stop) {
                if (text.at(stop) == '\\')
                    ++stop;
                else if (text.at(stop) == '(')
                    ++depth;
                else if (text.at(stop) == ')')
                    --depth;
            }
        } else if (c == '<' && at + 1 < end && text.at(at + 1) == '<') { // a dictionary opens
            stop = at + 2;
        } else if (c == '<') { // a hex string
            stop = text.indexOf('>', at) + 1;
            if (stop <= 0 || stop > end)
                unreadable(QStringLiteral("对象 %1 的字符串没有结束").arg(object.number));
        } else if (isDigit(c) && isDelimiter(text.at(at - 1))) {
            if (const qsizetype reference = referenceEnd(text, at, end)) {
                const qsizetype numberEnd = skip(text, at, end, isDigit);
                // The generation is always written as 0.
                out += QByteArray::number(newNumber(text.mid(at, numberEnd - at).toInt())) + " 0 R";
                at = reference;
                continue;
            }
            stop = skip(text, at, end, isDigit);
        }
        out += text.mid(at, stop - at);
        at = stop;
    }
    out += text.mid(end);
    // The object ends in a newline so that the next one starts on its own line.
    if (!out.endsWith('\n'))
        out += '\n';
    return out;
}

// Replaces everything from /Kids to the first ']' after it. /Count becomes the number of pages
// joined: three parts of two pages give /Count 6.
QByteArray withKids(QByteArray pages, const QList<int> &kids)
{
    QByteArray list = "/Kids [";
    for (const int kid : kids)
        list += ' ' + QByteArray::number(kid) + " 0 R";
    list += " ]";
    const qsizetype open = pages.indexOf("/Kids");
    pages.replace(open, pages.indexOf(']', open) + 1 - open, list);
    static const QRegularExpression count(QStringLiteral("/Count\\s+\\d+"));
    return QString::fromLatin1(pages).replace(count, QStringLiteral("/Count %1").arg(kids.size())).toLatin1();
}

} // namespace

QByteArray joinPdfDocuments(const QList<QByteArray> &documents)
{
    if (documents.isEmpty())
        unreadable(QStringLiteral("没有文件"));
    QList<Document> parts;
    for (const QByteArray &data : documents)
        parts.append(read(data));
    const Document &first = parts.first();

    // New numbers are given in order, document after document. The later documents' pages
    // join the first one's page tree; their catalogues and information are left out.
    QList<QByteArray> objects{QByteArray()}; // object 0 heads the free list
    QHash<int, int> firstNumbers;
    QList<int> kids;
    for (const Document &part : parts) {
        const bool isFirst = &part == &first;
        const auto leftOut = [&](int number) {
            return !isFirst && (number == part.root || number == part.info || number == part.pages);
        };
        QHash<int, int> numbers;
        for (const SourceObject &object : part.objects) {
            if (leftOut(object.number))
                continue;
            // Every object of a part gets its number before any object is rewritten, because
            // references may point forward. Say the first part has objects 1 to 5 and the second
            // has 1 to 5, with 1 its catalogue, 2 its pages and 5 its information. The second
            // part's objects 3 and 4 then become 6 and 7.
            numbers.insert(object.number, int(objects.size()));
            objects.append(QByteArray());
        }
        if (isFirst)
            firstNumbers = numbers;
        // A later part's page list maps through `firstNumbers` to the first part's node, and so do
        // the /Parent references of its pages. That map is filled while the first part is handled,
        // before any later part uses it.
        const auto newNumber = [&](int number) {
            if (leftOut(number))
                return firstNumbers.value(number == part.pages ? first.pages : number == part.root ? first.root : first.info);
            const auto at = numbers.constFind(number);
            if (at == numbers.constEnd())
                unreadable(QStringLiteral("引用了不存在的对象 %1").arg(number));
            return *at;
        };
        for (const SourceObject &object : part.objects)
            if (!leftOut(object.number))
                objects[numbers.value(object.number)] = renumbered(object, newNumber);
        for (const int kid : part.kids)
            kids.append(newNumber(kid));
    }
    // The first part's page tree node now lists the pages of every part, in order.
    const int pages = firstNumbers.value(first.pages);
    objects[pages] = withKids(objects.at(pages), kids);

    // The header is copied from the first file, and each object's offset is recorded as it is
    // written.
    QByteArray out = documents.first().left(first.headerEnd);
    QList<qsizetype> offsets;
    for (qsizetype n = 1; n < objects.size(); ++n) {
        offsets.append(out.size());
        out += objects.at(n);
    }
    const qsizetype xref = out.size();
    // There is one subsection for objects 0 to size - 1. Object 0 is free, with generation 65535.
    // Each entry is 20 bytes: ten offset digits, a space, five generation digits, a space, n or f,
    // a space and a newline.
    out += "xref\n0 " + QByteArray::number(objects.size()) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Size counts object 0 too.
    out += "trailer\n<<\n/Size " + QByteArray::number(objects.size()) + "\n/Root " + QByteArray::number(firstNumbers.value(first.root))
           + " 0 R\n";
    // /Info is written only when the first file had one.
    if (first.info)
        out += "/Info " + QByteArray::number(firstNumbers.value(first.info)) + " 0 R\n";
    out += ">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}
