#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>
#include <functional>

// An XML document cut between the children of one of its elements into documents that
// each hold all of it around one run of those children: read one by one and put
// together in order, they give what the whole gives, and each can be read on a core of
// its own. A large sheet or string table is read that much sooner.
//
// Gives the document whole when it cannot be cut so: when a '<' in it may begin
// something other than a tag (comments, character data sections, processing
// instructions past the declaration, document types), when the element is not there
// exactly once or is empty, or when no child past the first may begin a piece.
// `mayBegin` is shown the start tag of a child that would begin a piece.
//
// A cut at a child that is not the element's own (one nested deeper) leaves pieces that
// are not well formed: a reader of the pieces that meets an error reads the whole
// document instead, and so tells of a damaged document as it would have anyway.
QVector<QByteArray> cutBetweenChildren(const QByteArray &document, QByteArrayView element, QByteArrayView child,
                                       int pieces, const std::function<bool(QByteArrayView startTag)> &mayBegin);
