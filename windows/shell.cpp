/*
 * This is the desktop's Shell. An "iexplore.exe" parameter goes to the default browser as a URL.
 * Any other parameter is made absolute against the current directory and opened as a local file,
 * but only after the desktop confirms a handler for its MIME type. Either failure throws
 * ProgramError with a message for the operator.
 */
#include "shell.h"

#include "programerror.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

namespace {

// Whether the desktop names a program for the document's type. The freedesktop.org
// desktops answer through xdg-mime (xdg-utils), which xdg-open, the opener, also asks;
// elsewhere the opener alone knows.
bool desktopOpens(const QString &path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QMimeDatabase().mimeTypeForFile(path).name()});
    // A run over ten seconds, a crash, a non-zero exit or empty output all count as no handler for
    // the type.
    return query.waitForFinished(10000) && query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
#else
    Q_UNUSED(path);
    return true;
#endif
}

class DesktopShell : public Shell {
public:
    void open(const QString &program, const QString &parameter) override
    {
        // Only this name is compared, ignoring case, so "IEXPLORE.EXE" also opens an address.
        // Every other program name, "WINWORD.EXE" included, takes the document path.
        if (program.compare(QLatin1String("iexplore.exe"), Qt::CaseInsensitive) == 0) {
            if (!QDesktopServices::openUrl(QUrl(parameter)))
                throw ProgramError(QStringLiteral("没有可以打开网址“%1”的网页浏览器").arg(parameter));
            return;
        }
        const QString document = QDir::current().absoluteFilePath(parameter);
        if (!desktopOpens(document) || !QDesktopServices::openUrl(QUrl::fromLocalFile(document)))
            throw ProgramError(QStringLiteral("没有可以打开“%1”的程序：请安装 LibreOffice Writer"
                                              "（Debian 上：sudo apt install libreoffice-writer xdg-utils）")
                                   .arg(QFileInfo(document).fileName()));
    }
};

} // namespace

Shell &Shell::standard()
{
    // Built on the first call and shared by every later caller.
    static DesktopShell desktop;
    return desktop;
}
