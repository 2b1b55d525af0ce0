#include "filepicker.h"

#include <QFileDialog>
#include <QFileIconProvider>

namespace {

// Icons and type names from what a folder entry is (stat), never from what a file holds:
// Qt's own provider asks the MIME database, which reads a file whose name says nothing.
class EntryKindIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("驱动器");
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : QStringLiteral("%1 文件").arg(suffix.toUpper());
    }
};

} // namespace

QString pickFile(QWidget *parent, const FilePick &pick)
{
    // The dialog's model asks the provider until the dialog is gone, so it outlives it.
    EntryKindIconProvider iconProvider;
    QFileDialog dialog(parent, pick.caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&iconProvider);
    dialog.setOption(QFileDialog::HideNameFilterDetails, pick.hideFilterPatterns);
    const bool save = pick.purpose == FilePick::Purpose::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(pick.nameFilter);
    if (!pick.start.isEmpty())
        dialog.selectFile(pick.start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
