/*
 * Starts the program in order: application settings, a warning when no Chinese font exists, then
 * the windows with login shown.
 */
#include "application.h"
#include "loginwindow.h"
#include "windowset.h"

#include <QDir>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    prepareApplication();
    tellWhenNoChineseFont();
    WindowSet windows(QDir(QCoreApplication::applicationDirPath()).absolutePath() + QDir::separator());
    windows.login().show();
    return app.exec();
}
