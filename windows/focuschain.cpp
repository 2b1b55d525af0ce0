/*
 * Moves the focus from a widget to the window's next or previous tab stop outside it, and binds
 * Ctrl+Tab keys on a grid to that move.
 */
#include "focuschain.h"

#include <QAbstractItemView>
#include <QShortcut>

void focusNextOutside(QWidget *widget, bool forward)
{
    auto step = [forward](QWidget *w) { return forward ? w->nextInFocusChain() : w->previousInFocusChain(); };
    // The walk ends on a null or on coming back round to `widget`; when no control qualifies, the
    // focus stays where it is.
    for (QWidget *next = step(widget); next && next != widget; next = step(next))
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() && !widget->isAncestorOf(next)
            && next->window() == widget->window()) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
}

void letCtrlTabLeave(QAbstractItemView *grid)
{
    const std::pair<QKeySequence, bool> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), false},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), false},
    };
    for (const auto &[key, forward] : keys) {
        auto *shortcut = new QShortcut(key, grid);
        // This context lets the keys fire while a child of the grid, such as an open editor, has
        // the focus.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, grid, [grid, forward = forward] { focusNextOutside(grid, forward); });
    }
}
