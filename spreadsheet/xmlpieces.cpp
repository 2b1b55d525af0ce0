#include "xmlpieces.h"

#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the tag that opens with `open` ("<name" or "</name") is next met in [from, to),
// the name whole and not the start of a longer one; -1 when it is not.
qsizetype findTag(QByteArrayView document, QByteArrayView open, qsizetype from, qsizetype to)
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
qsizetype tagEnd(QByteArrayView document, qsizetype at)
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
bool onlyTags(QByteArrayView document)
{
    if (document.indexOf("<!") >= 0)
        return false;
    const qsizetype declaration = document.indexOf("<?");
    const bool atStart = declaration == 0 || (declaration == 3 && document.startsWith("\xEF\xBB\xBF"));
    return declaration < 0 || (atStart && document.indexOf("<?", declaration + 2) < 0);
}

} // namespace

QVector<XmlPiece> cutBetweenChildren(QByteArrayView document, QByteArrayView element, QByteArrayView child, int pieces,
                                     const std::function<bool(QByteArrayView startTag)> &mayBegin)
{
    const QByteArray open = '<' + element.toByteArray(), close = "</" + element.toByteArray();
    const QByteArray childOpen = '<' + child.toByteArray();
    const qsizetype size = document.size();
    const qsizetype start = findTag(document, open, 0, size);
    if (pieces < 2 || start < 0 || findTag(document, open, start + 1, size) >= 0 || !onlyTags(document))
        return {XmlPiece{document}};
    const qsizetype contentStart = tagEnd(document, start);
    const qsizetype end = findTag(document, close, 0, size);
    if (contentStart < 0 || document.at(contentStart - 2) == '/' || end < contentStart || findTag(document, close, end + 1, size) >= 0)
        return {XmlPiece{document}};

    QVector<qsizetype> cuts{contentStart};
    for (int piece = 1; piece < pieces; ++piece) {
        qsizetype at = findTag(document, childOpen, qMax(cuts.last() + 1, contentStart + (end - contentStart) * piece / pieces), end);
        for (; at >= 0; at = findTag(document, childOpen, at + 1, end)) {
            const qsizetype stop = tagEnd(document, at);
            if (stop > 0 && stop <= end && (!mayBegin || mayBegin(document.sliced(at, stop - at))))
                break;
        }
        if (at < 0)
            break;
        cuts << at;
    }
    if (cuts.size() < 2)
        return {XmlPiece{document}};
    cuts << end;

    QVector<XmlPiece> result;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i)
        result << XmlPiece{document.first(contentStart), document.sliced(cuts.at(i), cuts.at(i + 1) - cuts.at(i)), document.sliced(end)};
    return result;
}

bool startTagHasAttribute(QByteArrayView tag, QByteArrayView name)
{
    qsizetype at = 1;   // past the element's name
    while (at < tag.size() && !isSpace(tag.at(at)) && tag.at(at) != '>' && tag.at(at) != '/')
        ++at;
    while (at > 0 && at < tag.size()) {
        while (at < tag.size() && isSpace(tag.at(at)))
            ++at;
        const qsizetype nameStart = at;
        while (at < tag.size() && tag.at(at) != '=' && !isSpace(tag.at(at)) && tag.at(at) != '>')
            ++at;
        if (tag.sliced(nameStart, at - nameStart) == name)
            return true;
        const qsizetype quote = tag.indexOf('"', at), apostrophe = tag.indexOf('\'', at);
        const qsizetype open = quote < 0 ? apostrophe : apostrophe < 0 ? quote : qMin(quote, apostrophe);
        if (open < 0)
            return false;
        const qsizetype shut = tag.indexOf(tag.at(open), open + 1);
        at = shut < 0 ? -1 : shut + 1;
    }
    return false;
}

XmlPieceDevice::XmlPieceDevice(const XmlPiece &piece) : m_piece(piece)
{
    open(QIODevice::ReadOnly);
}

qint64 XmlPieceDevice::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize && m_part < m_piece.size()) {
        const QByteArrayView part = m_piece.at(m_part);
        const qint64 count = qMin(maxSize - done, qint64(part.size() - m_at));
        if (count > 0)   // an empty part may have no data at all
            memcpy(data + done, part.data() + m_at, size_t(count));
        done += count;
        m_at += count;
        if (m_at == part.size()) {
            ++m_part;
            m_at = 0;
        }
    }
    return done == 0 ? -1 : done;
}
