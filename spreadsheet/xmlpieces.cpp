#include "xmlpieces.h"

#include <cstring>
#include <optional>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

// Whether `name` whole (not the start of a longer one) is at `at`.
bool nameAt(QByteArrayView document, qsizetype at, QByteArrayView name)
{
    if (at + name.size() >= document.size() || document.sliced(at, name.size()) != name)
        return false;
    const char next = document.at(at + name.size());
    return isSpace(next) || next == '>' || next == '/';
}

// Where a start tag of `name` is next met in [from, to); -1 when it is not.
qsizetype findStartTag(QByteArrayView document, QByteArrayView name, qsizetype from, qsizetype to)
{
    const QByteArray open = '<' + name.toByteArray();
    for (qsizetype at = document.indexOf(open, from); at >= 0 && at + open.size() < to; at = document.indexOf(open, at + 1))
        if (nameAt(document, at + 1, name))
            return at;
    return -1;
}

struct ElementTags {
    qsizetype open = -1;    // where its start tag begins
    qsizetype close = -1;   // where its end tag begins
};

// Calls `tag` with the place of every tag of `element` (and whether it ends it), in one
// pass over the document's '<'; false as soon as `tag` does, or when a '<' may begin
// something other than a tag (all but the declaration at the start).
bool forEachTagOf(QByteArrayView document, QByteArrayView element, const std::function<bool(qsizetype at, bool end)> &tag)
{
    const qsizetype declaration = document.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const char *const begin = document.data();
    const qsizetype size = document.size();
    for (qsizetype at = 0; at + 1 < size; ++at) {
        const void *found = memchr(begin + at, '<', size_t(size - at - 1));
        if (!found)
            break;
        at = static_cast<const char *>(found) - begin;
        const char next = document.at(at + 1);
        if (next == '!' || (next == '?' && at != declaration))
            return false;
        const bool end = next == '/';
        if (nameAt(document, at + (end ? 2 : 1), element) && !tag(at, end))
            return false;
    }
    return true;
}

// Where the element's one start tag and one end tag are; none when it has either twice.
std::optional<ElementTags> onlyElement(QByteArrayView document, QByteArrayView element)
{
    ElementTags tags;
    const bool once = forEachTagOf(document, element, [&](qsizetype at, bool end) {
        qsizetype &seen = end ? tags.close : tags.open;
        if (seen >= 0)
            return false;
        seen = at;
        return true;
    });
    if (!once || tags.open < 0 || tags.close < 0)
        return std::nullopt;
    return tags;
}

} // namespace

QVector<XmlPiece> cutBetweenChildren(QByteArrayView document, QByteArrayView element, QByteArrayView child, int pieces,
                                     const std::function<bool(QByteArrayView startTag)> &mayBegin)
{
    const std::optional<ElementTags> tags = pieces < 2 ? std::nullopt : onlyElement(document, element);
    if (!tags)
        return {XmlPiece{document}};
    const qsizetype contentStart = tagEnd(document, tags->open);
    const qsizetype end = tags->close;
    if (contentStart < 0 || document.at(contentStart - 2) == '/' || end < contentStart)
        return {XmlPiece{document}};

    QVector<qsizetype> cuts{contentStart};
    for (int piece = 1; piece < pieces; ++piece) {
        qsizetype at = findStartTag(document, child, qMax(cuts.last() + 1, contentStart + (end - contentStart) * piece / pieces), end);
        for (; at >= 0; at = findStartTag(document, child, at + 1, end)) {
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

std::optional<QByteArray> withoutElement(QByteArrayView document, QByteArrayView element)
{
    QByteArray kept;
    kept.reserve(document.size());
    qsizetype keptUpTo = 0;
    qsizetype opened = -1;   // where the element left open begins
    const bool cut = forEachTagOf(document, element, [&](qsizetype at, bool end) {
        const qsizetype stop = tagEnd(document, at);
        if (stop < 0 || end != (opened >= 0))
            return false;
        if (!end && document.at(stop - 2) != '/') {   // not empty: up to its end tag
            opened = at;
            return true;
        }
        const qsizetype from = end ? opened : at;
        kept += document.sliced(keptUpTo, from - keptUpTo);
        keptUpTo = stop;
        opened = -1;
        return true;
    });
    if (!cut || opened >= 0)
        return std::nullopt;
    kept += document.sliced(keptUpTo);
    return kept;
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
