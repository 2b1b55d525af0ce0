#pragma once

#include "designdocument.h"

#include <QWidget>
#include <functional>

class QFormLayout;

// The properties of the selected object: position and size in millimetres, frame, and
// what its kind has (text, font, size, bold and italic, alignment, word wrap, shrinking,
// number format; barcode data, type and digits; line width; picture). Every change is a
// step of the document's history; typing into one box makes one step. A number format
// the engine cannot use is refused where it is typed, with the reason.
class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(DesignDocument &document, QWidget *parent = nullptr);

private:
    void rebuild();    // another selection: other boxes
    void refresh();    // the document changed: every box shows its value again
    void change(const std::function<void(ReportModel::Object &)> &work, int mergeKey = 0);

    // Boxes bound to a part of the selected object. `read` shows it, the box's own signal
    // writes it; each box's edits merge into one step. A line's `problem`, when given,
    // says why a text cannot be kept (empty: it can); such a text is never written.
    void addNumber(const char *name, const QString &label, double minimum, double maximum, double step,
                   const std::function<double(const ReportModel::Object &)> &read,
                   const std::function<void(ReportModel::Object &, double)> &write);
    void addCheck(const char *name, const QString &label, const std::function<bool(const ReportModel::Object &)> &read,
                  const std::function<void(ReportModel::Object &, bool)> &write);
    void addLine(const char *name, const QString &label, const std::function<QString(const ReportModel::Object &)> &read,
                 const std::function<void(ReportModel::Object &, const QString &)> &write,
                 const std::function<QString(QStringView)> &problem = {});
    void addTextBox(const char *name, const QString &label, const std::function<QString(const ReportModel::Object &)> &read,
                    const std::function<void(ReportModel::Object &, const QString &)> &write);
    void addChoice(const char *name, const QString &label, const QStringList &choices,
                   const std::function<int(const ReportModel::Object &)> &read,
                   const std::function<void(ReportModel::Object &, int)> &write);
    void addFont(const std::function<QString(const ReportModel::Object &)> &read,
                 const std::function<void(ReportModel::Object &, const QString &)> &write);
    void addPictureButton();

    DesignDocument &m_document;
    QWidget *m_form = nullptr;
    QFormLayout *m_layout = nullptr;
    DesignDocument::ObjectRef m_ref;
    size_t m_kind = 0;   // of the object the boxes were made for
    QList<std::function<void()>> m_refreshers;
    int m_nextKey = 1;
    bool m_writing = false;
};
