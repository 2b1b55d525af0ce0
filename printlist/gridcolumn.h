#pragma once

#include <QString>
#include <Qt>

// One column of a grid: the field it shows, its title, width, alignment, whether the
// operator may edit it and how many decimals its numbers show. An empty field makes a column the grid draws itself.
struct GridColumn {
    QString field;
    QString title;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool editable = false;
    int decimals = -1;   // a number is shown with this many (prices: 2, as labels print them); -1: as it is
};
