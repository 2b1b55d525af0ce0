#pragma once

#include "designdocument.h"
#include "preparedreport.h"

#include <QDialog>

class DesignCanvas;
class QComboBox;
class QLabel;
class QScrollArea;
class QTreeWidget;
class Ruler;

// The report engine's designer: the page at its true size with rulers, grid and bands;
// the fields of the data set to drag onto it; the selected object's properties; commands
// to insert, arrange, undo and redo, set up the page, preview over the sample rows, and
// make, open and save templates. Modal and maximised. Closing with changes not saved
// asks first.
class DesignerWindow : public QDialog {
    Q_OBJECT
public:
    enum class Insert { Text, Field, Barcode, QrCode, Line, Rectangle, Picture, RichText };

    // `fileName`: where the template was read from, empty for one that was missing (its
    // save then asks for a name). `sample`: the rows the designer shows and previews.
    DesignerWindow(const ReportModel::Report &report, const QString &fileName, const DataRows &sample,
                   QWidget *parent = nullptr);
    ~DesignerWindow() override;

    DesignDocument &document() { return m_document; }
    DesignCanvas *canvas() const { return m_canvas; }
    // Whether the template was saved while the window was open, and as what.
    bool wasSaved() const { return m_saved; }
    const ReportModel::Report &savedReport() const { return m_savedReport; }

    // The commands, callable directly.
    void newTemplate();
    void openTemplate();
    bool save();                 // to the file it came from; asks for a name when it has none
    bool saveAs();
    void preview();
    void pageSetup();
    DesignDocument::ObjectRef insert(Insert kind);
    DesignDocument::ObjectRef insertField(const QString &field, QPointF at = QPointF(-1, -1));   // at: mm on the page
    void setZoom(double zoom);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildToolBars();
    QWidget *buildFieldList();
    QWidget *buildPage();
    bool writeTo(const QString &path);
    bool keepOrDropChanges();    // false: the operator wants to stay
    void updateTitle();
    void syncRulers();
    DesignDocument::ObjectRef place(ReportModel::Object object, QPointF at);

    DesignDocument m_document;
    DataRows m_sample;
    DesignCanvas *m_canvas = nullptr;
    QScrollArea *m_scroll = nullptr;
    Ruler *m_topRuler = nullptr;
    Ruler *m_leftRuler = nullptr;
    QTreeWidget *m_fields = nullptr;
    QComboBox *m_zoom = nullptr;
    QLabel *m_position = nullptr;
    bool m_saved = false;
    bool m_zoomChosen = false;
    ReportModel::Report m_savedReport;
};

// Opens the designer on `report` and returns when it is closed: true when the template
// was saved, with `report` as last saved. Does nothing (false) while a designer is open.
bool designReport(ReportModel::Report &report, const QString &fileName, const DataRows &sample, QWidget *parent);
