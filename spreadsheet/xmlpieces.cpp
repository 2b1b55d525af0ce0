#include "xmlpieces.h"

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the tag that opens with `open` ("<name" or "</name") is next met in [from, to),
// the name whole and not the start of a longer one; -1 when it is not.
qsizetype findTag(const QByteArray &document, const QByteArray &open, qsizetype from, qsizetype to)
{
    for (qsizetype at = document.indexOf(open, from); at >= 0 && at + open.size() < to; at = document.indexOf(open, at + 1)) {
        const char next = document.at(at + open.size());
        if (isSpace(next) || next == '>' || next == '/')
            return at;
    }
    return -1;
}

// Just past the '>' that ends the tag opening at `at`; -1 when it does not end. Quoted
// attribute values may hold a '>'.
qsizetype tagEnd(const QByteArray &document, qsizetype at)
{
    char quote = 0;
    for (; at < document.size(); ++at) {
        const char c = document.at(at);
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return at + 1;
    }
    return -1;
}

// Whether every '<' begins an element's tag, but for the declaration at the start.
bool onlyTags(const QByteArray &document)
{
    if (document.contains("<!"))
        return false;
    const qsizetype declaration = document.indexOf("<?");
    const bool atStart = declaration == 0 || (declaration == 3 && document.startsWith("\xEF\xBB\xBF"));
    return declaration < 0 || (atStart && document.indexOf("<?", declaration + 2) < 0);
}

} // namespace

QVector<QByteArray> cutBetweenChildren(const QByteArray &document, QByteArrayView element, QByteArrayView child,
                                       int pieces, const std::function<bool(QByteArrayView startTag)> &mayBegin)
{
    const QByteArray open = '<' + element.toByteArray(), close = "</" + element.toByteArray();
    const QByteArray childOpen = '<' + child.toByteArray();
    const qsizetype size = document.size();
    const qsizetype start = findTag(document, open, 0, size);
    if (pieces < 2 || start < 0 || findTag(document, open, start + 1, size) >= 0 || !onlyTags(document))
        return {document};
    const qsizetype contentStart = tagEnd(document, start);
    const qsizetype end = findTag(document, close, 0, size);
    if (contentStart < 0 || document.at(contentStart - 2) == '/' || end < contentStart || findTag(document, close, end + 1, size) >= 0)
        return {document};

    QVector<qsizetype> cuts{contentStart};
    for (int piece = 1; piece < pieces; ++piece) {
        qsizetype at = findTag(document, childOpen, qMax(cuts.last() + 1, contentStart + (end - contentStart) * piece / pieces), end);
        for (; at >= 0; at = findTag(document, childOpen, at + 1, end)) {
            const qsizetype stop = tagEnd(document, at);
            if (stop > 0 && stop <= end && (!mayBegin || mayBegin(QByteArrayView(document).sliced(at, stop - at))))
                break;
        }
        if (at < 0)
            break;
        cuts << at;
    }
    if (cuts.size() < 2)
        return {document};
    cuts << end;

    const QByteArrayView whole(document);
    QVector<QByteArray> result;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        QByteArray piece;
        piece.reserve(contentStart + (cuts.at(i + 1) - cuts.at(i)) + (size - end));
        piece.append(whole.first(contentStart)).append(whole.sliced(cuts.at(i), cuts.at(i + 1) - cuts.at(i))).append(whole.sliced(end));
        result << piece;
    }
    return result;
}
