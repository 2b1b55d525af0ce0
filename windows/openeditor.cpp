/*
 * Reaches the view's open editor through indexWidget at the current index; commitData is
 * protected, so it is invoked by name.
 */
#include "openeditor.h"

#include <QAbstractItemView>

void commitOpenEditor(QAbstractItemView &view)
{
    if (QWidget *editor = view.indexWidget(view.currentIndex()))
        QMetaObject::invokeMethod(&view, "commitData", Q_ARG(QWidget *, editor));
}

bool hasOpenEditor(const QAbstractItemView &view)
{
    return view.indexWidget(view.currentIndex()) != nullptr;
}
