#pragma once

class QAbstractItemView;
class QWidget;

// The next (or previous) control in the window's tab order after `widget` takes the focus,
// passing over everything inside `widget` itself.
void focusNextOutside(QWidget *widget, bool forward = true);

// Tab moves from cell to cell inside a grid; Ctrl+Tab and Ctrl+Shift+Tab leave it for the
// window's next and previous controls, also from a cell's open editor.
void letCtrlTabLeave(QAbstractItemView *grid);
