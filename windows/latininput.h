#pragma once

#include <functional>

class QAbstractItemView;
class QWidget;

// Typing in `widget` goes past any input method (pinyin and the like): codes, barcodes,
// prices and numbers are Latin text whatever the operator switched on.
void typeLatinOnly(QWidget *widget);

// A grid takes the first key typed over a cell itself, before its editor opens: the input
// method is on for it only while its current cell is in a column where Chinese is typed.
void chineseInputByColumn(QAbstractItemView *grid, const std::function<bool(int column)> &chinese);
