#pragma once

#include "preparedreport.h"
#include "reportmodel.h"

#include <QDialog>
#include <functional>

class PageView;
class QLabel;
class QListWidget;
class QScrollArea;
class QSpinBox;
class QComboBox;

// The report engine's preview: the prepared pages, modal and maximised, with its twelve
// buttons — print, open, save, export, zoom, find, outline, page setup, tools, edit, page
// navigator and quick export — in two rows that a screen of 1024 × 768 shows whole, print and
// close first. It works on its own copy of the pages. Barcodes are shown as the printer the
// pages go to prints them, on its dots.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    struct Settings {
        ReportModel::PrintOptions printOptions;
        bool showProgress = true;
        ReportModel::PreviewOptions previewOptions;
        // Opens the designer on the template (the edit button; none: the button is off).
        // True when the operator saved it there, with `report` as saved.
        std::function<bool(ReportModel::Report &report)> edit;
        // In a run of previews, one a row: which row this one shows, of how many. The
        // preview then says so and offers to cancel the rest of the run.
        int rowInRun = 0;
        int rowsInRun = 0;
    };

    PreviewWindow(const PreparedReport &prepared, const Settings &settings, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    int currentPage() const;
    void goToPage(int page);
    const PreparedReport &prepared() const { return m_prepared; }
    PageView *pageView() const { return m_view; }
    bool printed() const { return m_printed; }   // whether its pages went to the printer
    bool restCancelled() const { return m_restCancelled; }   // 全部取消: the rest of the run too

    // The buttons' work, callable directly.
    bool printPages();                       // true when they went to the printer
    // On a partly used sheet of labels: the position (1 the top left) where the labels
    // begin, shown as it will print.
    void setFirstPosition(int position);
    void openPrepared();
    void savePrepared();
    void exportPdf();
    void exportJpeg();
    void exportXlsx();
    QString quickExport();                   // as the last export went, without asking; the file written
    bool find(const QString &text);          // goes to the next page showing the text
    void setOutlineVisible(bool visible);
    void applyPageSetup(double leftMm, double topMm, double rightMm, double bottomMm, bool landscape);
    void editTemplate();                     // the pages are prepared again from what was saved
    void cancelRest();                       // closes, the previews still to come of the run too

private:
    void buildToolBars();
    void reload();                           // after the pages changed
    void updateNavigator();
    void pageSetupDialog();
    QString chooseFile(const QString &caption, const QString &filter, bool save);
    void guarded(const std::function<void()> &work);

    PreparedReport m_prepared;
    Settings m_settings;
    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QListWidget *m_outline = nullptr;
    QSpinBox *m_pageNumber = nullptr;
    QComboBox *m_zoom = nullptr;
    QSpinBox *m_firstPosition = nullptr;
    QLabel *m_exported = nullptr;
    int m_findFrom = 0;
    int m_current = 0;
    bool m_scrolling = false;
    bool m_printed = false;
    bool m_restCancelled = false;
};
