/*
 * Catches any exception escaping event delivery, reports it, and returns false.
 */
#include "application.h"

#include "errorreport.h"

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCaughtError();
        return false;
    }
}
