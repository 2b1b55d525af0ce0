#pragma once

#include "reportmodel.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>

// A template being designed: the report, the file it came from, the objects selected and
// every change as a step that can be undone and redone. It has no widgets: the designer
// window shows it and turns the operator's mouse and keys into its operations.
//
// Positions are millimetres on the design page, where the bands of the current page
// stand one under the other from the top margin, each as high as it is set.
class DesignDocument : public QObject {
    Q_OBJECT
public:
    struct ObjectRef {
        int band = -1;
        int index = -1;
        auto operator<=>(const ObjectRef &) const = default;
    };
    enum class Alignment { Left, Right, Top, Bottom, HorizontalCentre, VerticalCentre };

    explicit DesignDocument(QObject *parent = nullptr);

    // A template to edit, with no history. An empty report (a template that was missing)
    // gets the page of a new design so that there is something to work on.
    void load(const ReportModel::Report &report, const QString &fileName);
    // A new design: an A4 portrait page (paper 9) with 10 mm margins and one master data
    // band over "dybst", without a file.
    void newReport();

    const ReportModel::Report &report() const { return m_state.report; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    bool isModified() const { return m_savedStep != m_undo.size() || m_savedLost; }
    void markSaved();

    int currentPage() const { return m_state.page; }
    void setCurrentPage(int page);
    const ReportModel::Page &page() const { return m_state.report.pages.at(m_state.page); }

    // The design page.
    double bandTop(int band) const;
    int bandAt(QPointF mm) const;                      // -1 outside every band
    QRectF objectRect(ObjectRef ref) const;           // on the page
    const ReportModel::Object &object(ObjectRef ref) const;
    ObjectRef objectAt(QPointF mm) const;              // the topmost, or an invalid ref
    QList<ObjectRef> objectsIn(const QRectF &mm) const;   // wholly inside
    QList<ObjectRef> allObjects() const;

    // The grid: moves and sizes land on it while snapping is on.
    double gridStep() const { return m_gridStep; }
    void setGridStep(double mm) { m_gridStep = mm; }
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool snap) { m_snap = snap; }
    double snapped(double mm) const;

    // Selection.
    QList<ObjectRef> selection() const { return m_state.selection; }
    void select(const QList<ObjectRef> &refs);
    void toggleSelected(ObjectRef ref);
    void selectAll();

    // Changes. Each is one step of the history; steps that carry the same non-zero merge
    // key one after the other make one step (a drag, or typing into one property).
    ObjectRef insert(int band, ReportModel::Object object);   // placed as given, and selected
    void moveSelection(QPointF deltaMm, int mergeKey = 0);
    void resizeSelection(QSizeF deltaMm);             // never below nothing
    void setObjectRect(ObjectRef ref, const QRectF &pageMm, int mergeKey = 0);
    void changeObject(ObjectRef ref, const std::function<void(ReportModel::Object &)> &change, int mergeKey = 0);
    void deleteSelection();
    void copySelection();
    void paste();                                     // into the band of the first copied object, a little down and right
    void bringToFront();
    void sendToBack();
    void align(Alignment alignment);                  // to the first selected object
    void distribute(Qt::Orientation orientation);     // equal gaps between the outermost two
    void setBandHeight(int band, double mm, int mergeKey = 0);
    void changePage(const std::function<void(ReportModel::Page &)> &change);

    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    void undo();
    void redo();

    // A name not yet taken on the page: the prefix and the next free number.
    QString freeName(const QString &prefix) const;

Q_SIGNALS:
    void changed();            // the report, the page shown or the selection
    void selectionChanged();

private:
    struct State {
        ReportModel::Report report;
        int page = 0;
        QList<ObjectRef> selection;
    };
    void change(const std::function<void(State &)> &work, int mergeKey = 0);
    void setState(State state);
    ReportModel::Object &objectIn(State &state, ObjectRef ref) const;
    QList<ObjectRef> validSelection(const State &state) const;
    void restackSelection(bool toFront);

    State m_state;
    QString m_fileName;
    QList<State> m_undo;
    QList<State> m_redo;
    int m_lastMergeKey = 0;
    qsizetype m_savedStep = 0;      // the length of the history when last saved
    bool m_savedLost = false;       // the saved state was undone past and then overwritten
    QList<std::pair<int, ReportModel::Object>> m_clipboard;   // band, object
    double m_gridStep = 1;
    bool m_snap = true;
};

// The designer's defaults for what it creates: Arial 10 pt text.
ReportModel::Text designerText(const QString &text);
