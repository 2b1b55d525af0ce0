#include "filedialogs.h"

#include "filepicker.h"

namespace {

// "*.XLS" as a pattern that matches every spelling of the letters: *.[xX][lL][sS].
QString anyCase(const QString &pattern)
{
    QString result;
    for (const QChar c : pattern)
        result += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
    return result;
}

class RealFileDialogs : public FileDialogs {
public:
    QString openFile(QWidget *parent, const QString &filter, const QString &start) override
    {
        const QString name = filter.section(QLatin1Char('|'), 0, 0);
        const QString pattern = filter.section(QLatin1Char('|'), 1);
        FilePick pick;
        pick.nameFilter = QStringLiteral("%1 (%2)").arg(name, anyCase(pattern));
        pick.hideFilterPatterns = true;
        pick.start = start;
        return pickFile(parent, pick);
    }
};

RealFileDialogs realDialogs;
FileDialogs *installed = &realDialogs;

} // namespace

FileDialogs &FileDialogs::current()
{
    return *installed;
}

void FileDialogs::install(FileDialogs *dialogs)
{
    installed = dialogs ? dialogs : &realDialogs;
}
