/*
 * Names the help document and finds it in the working folder or beside the program.
 */
#include "helpdocument.h"

#include "programerror.h"

#include <QDir>
#include <QFileInfo>

QString helpDocumentName()
{
    return QStringLiteral("Tavrin医药标价签打印帮助.doc");
}

QString findHelpDocument(const QString &workingDir, const QString &programDir)
{
    // The working folder is tried first. The first existing file wins, given as an absolute path.
    for (const QString &folder : {workingDir, programDir}) {
        const QFileInfo document(QDir(folder), helpDocumentName());
        if (document.isFile())
            return document.absoluteFilePath();
    }
    // Both folders are shown as absolute paths with the platform's separators.
    throw ProgramError(QStringLiteral("找不到帮助文档“%1”：工作目录“%2”和程序目录“%3”中都没有这个文件，请重新安装本软件")
                           .arg(helpDocumentName(), QDir::toNativeSeparators(QDir(workingDir).absolutePath()),
                                QDir::toNativeSeparators(QDir(programDir).absolutePath())));
}
