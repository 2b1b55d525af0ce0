#pragma once

class QAbstractItemView;

// Hands what stands in the view's open cell editor to its model, as leaving the cell would:
// a command pressed by its key leaves the focus in the editor, and what the operator typed
// there counts for it all the same.
void commitOpenEditor(QAbstractItemView &view);
// Whether the operator is typing into a cell of the view.
bool hasOpenEditor(const QAbstractItemView &view);
