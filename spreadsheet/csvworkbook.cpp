#include "csvworkbook.h"

#include "workbookerror.h"

#include <QStringDecoder>

namespace {

QString decoded(const QByteArray &file)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(file)) {
        QStringDecoder decoder(*marked);
        return decoder(file);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(file);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GB18030");   // GBK's successor, which reads every GBK text
    if (!gbk.isValid())
        throw WorkbookError(QStringLiteral("本机不能读取 GBK 编码的文本。"));
    text = gbk(file);
    if (gbk.hasError())
        throw WorkbookError(QStringLiteral("CSV 文件既不是 UTF-8 也不是 GBK 编码的文本，无法读取。"));
    return text;
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// The separator the first line uses most: comma, semicolon or tab (a comma when it holds
// none, as a file of one column).
QChar separatorOf(QStringView text)
{
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (isLineEnd(c))
            break;
        else if (c == u',')
            ++commas;
        else if (c == u';')
            ++semicolons;
        else if (c == u'\t')
            ++tabs;
    }
    if (semicolons > commas && semicolons >= tabs)
        return u';';
    return tabs > commas ? u'\t' : u',';
}

} // namespace

CsvWorkbook::CsvWorkbook(const QByteArray &file, QString sheetName) : m_name(std::move(sheetName))
{
    const QString text = decoded(file);
    const QChar separator = separatorOf(text);
    m_separator = separator;
    CellGridBuilder cells;
    int row = 0, column = 0, line = 1;
    // A field is most often one run of its line, taken as it stands; only quoted fields and
    // those holding quotes are assembled here, piece by piece.
    QString field;
    auto endField = [&](QStringView run) {
        if (!field.isEmpty())
            cells.put(row, column, std::exchange(field, QString()).append(run));
        else if (!run.isEmpty())
            cells.put(row, column, run.toString());
        ++column;
    };
    const qsizetype size = text.size();
    qsizetype at = 0;
    bool fieldStart = true;
    while (at < size) {
        if (fieldStart && text.at(at) == u'"') {   // a quoted field, up to the quote not doubled
            const int firstLine = line;
            for (++at;; ++at) {
                const qsizetype quote = text.indexOf(u'"', at);
                if (quote < 0)
                    throw WorkbookError(QStringLiteral("CSV 文件第 %1 行的引号没有结束，无法读取。").arg(firstLine));
                const QStringView part = QStringView(text).mid(at, quote - at);
                line += int(part.count(u'\n'));
                field += part;
                at = quote + 1;
                if (at >= size || text.at(at) != u'"')
                    break;
                field += u'"';
            }
        }
        // Up to the field's end; what follows a closing quote belongs to the field as well.
        fieldStart = false;
        const qsizetype start = at;
        while (at < size && text.at(at) != separator && !isLineEnd(text.at(at)) && text.at(at) != u'"')
            ++at;
        const QStringView run = QStringView(text).mid(start, at - start);
        if (at >= size) {
            field += run;
            break;
        }
        const QChar c = text.at(at);
        if (c == u'"') {   // a quote inside an unquoted field is a character of it
            field += run;
            field += c;
            ++at;
        } else if (c == separator) {
            endField(run);
            fieldStart = true;
            ++at;
        } else {   // the record's end: \n, \r\n or \r
            endField(run);
            ++row;
            ++line;
            column = 0;
            fieldStart = true;
            at += (c == u'\r' && at + 1 < size && text.at(at + 1) == u'\n') ? 2 : 1;
        }
    }
    if (!field.isEmpty() || column > 0)
        endField({});
    m_cells = cells.take();
}

CellGrid CsvWorkbook::worksheet(const QString &name, ReadingMeter *) const
{
    if (name != m_name)
        throwNoSuchSheet(name);
    return m_cells;
}
