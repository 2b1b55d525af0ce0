#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

// A piece of an XML document: parts of it read one after another as a document.
using XmlPiece = std::array<QByteArrayView, 3>;

// An XML document cut between the children of one of its elements into pieces that each
// hold all of it around one run of those children (the document before the run, the run,
// the document after it): parsed one by one and put together in order, they give what
// the whole gives, and they can be parsed in parallel, each on a thread of its own. A large sheet or string table is read that much sooner.
//
// Gives the document whole, as one piece, when it cannot be cut so: when a '<' in it may
// begin something other than a tag (comments, character data sections, processing
// instructions past the declaration, document types), when the element is not there
// exactly once or is empty, or when no child past the first may begin a piece.
// `mayBegin` is shown the start tag of a child that would begin a piece.
//
// A cut at a child that is not the element's own (one nested deeper) leaves pieces that
// are not well formed: a reader of the pieces that meets an error reads the whole
// document instead, and so tells of a damaged document as it would have anyway.
QVector<XmlPiece> cutBetweenChildren(QByteArrayView document, QByteArrayView element, QByteArrayView child, int pieces,
                                     const std::function<bool(QByteArrayView startTag)> &mayBegin);

// The document without every `element` (its tags and all they hold), found in one pass:
// the formatting of a rich text's runs is half of a large string table and none of its
// text. None when the document cannot be cut so (as cutBetweenChildren, or when the
// element holds one of its own name). A damaged document may come out otherwise damaged:
// a reader meeting an error reads the document as it was, and so tells of it as ever.
std::optional<QByteArray> withoutElement(QByteArrayView document, QByteArrayView element);

// Whether the start tag `tag` ("<name ...>") carries the attribute `name`; quoted values
// may hold anything.
bool startTagHasAttribute(QByteArrayView tag, QByteArrayView name);

// A piece to read, without a copy of the document it lies in.
class XmlPieceDevice : public QIODevice {
public:
    explicit XmlPieceDevice(const XmlPiece &piece);
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    XmlPiece m_piece;
    std::size_t m_part = 0;
    qsizetype m_at = 0;   // in the part
};
