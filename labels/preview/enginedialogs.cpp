/*
 * Gives the engine's preview and designer real message boxes and file dialogs behind
 * `EngineDialogs`, plus helpers for captions and file suffixes.
 */
#include "enginedialogs.h"

#include "filepicker.h"

#include <QMessageBox>

namespace {

class RealDialogs : public EngineDialogs {
public:
    QString chooseFile(QWidget *parent, const QString &title, const QString &filter, bool save) override
    {
        FilePick pick;
        pick.purpose = save ? FilePick::Purpose::Save : FilePick::Purpose::Open;
        pick.caption = title;
        pick.nameFilter = filter;
        return pickFile(parent, pick);
    }

    void notice(QWidget *parent, const QString &text) override { QMessageBox::information(parent, reportEngineCaption(), text); }

    Answer ask(QWidget *parent, const QString &question) override
    {
        // Cancel and any other close of the box count as Cancel.
        switch (QMessageBox::question(parent, reportEngineCaption(), question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return Answer::Cancel;
        }
    }
};

} // namespace

EngineDialogs &EngineDialogs::standard()
{
    // One shared instance for the whole program.
    static RealDialogs real;
    return real;
}

QString reportEngineCaption()
{
    return QStringLiteral("报表引擎");
}

QString withSuffix(QString path, const QString &suffix)
{
    // The check ignores case: "a.FR3" stays as it is with "fr3", while "a" becomes "a.fr3".
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        path += QLatin1Char('.') + suffix;
    return path;
}
