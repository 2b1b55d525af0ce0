/*
 * Turns the program's "NAME|PATTERN" filter strings into a Qt name filter and opens the picker
 * through pickFile, starting at the given file. standard() hands out one shared instance.
 */
#include "filedialogs.h"

#include "filepicker.h"

#include <QStringList>

namespace {

// "*.XLS" as a pattern that matches every spelling of the letters: *.[xX][lL][sS].
QString anyCase(const QString &pattern)
{
    // Each letter becomes a bracket pair of its two cases and everything else is copied, so
    // "*.Xls" gives "*.[xX][lL][sS]".
    QString result;
    for (const QChar c : pattern)
        result += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
    return result;
}

class RealFileDialogs : public FileDialogs {
public:
    QString openFile(QWidget *parent, const QString &filter, const QString &start) override
    {
        const QStringList parts = filter.split(QLatin1Char('|'));
        QStringList entries;
        // Parts are taken in pairs. A trailing NAME with no PATTERN is dropped.
        // "Excel|*.XLS;*.CSV" gives "Excel (*.[xX][lL][sS] *.[cC][sS][vV])".
        for (int i = 0; i + 1 < parts.size(); i += 2)
            entries << QStringLiteral("%1 (%2)").arg(parts.at(i), anyCase(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')));
        FilePick pick;
        // ";;" separates filters in a Qt name filter. The first entry is the one chosen at first.
        pick.nameFilter = entries.join(QLatin1String(";;"));
        pick.hideFilterPatterns = true;
        pick.start = start;
        return pickFile(parent, pick);
    }
};

} // namespace

FileDialogs &FileDialogs::standard()
{
    // Made on the first call; every later call returns the same object.
    static RealFileDialogs realDialogs;
    return realDialogs;
}
