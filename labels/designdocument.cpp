/*
 * Keeps the design being edited as one State value (report, current page, selection) and makes
 * each report edit by copying that value, changing the copy and pushing the old one onto the undo
 * list, so undo and redo swap whole states between two stacks. change() is the path for edits, and
 * setState() is where a state becomes current: it clamps the page, drops selection refs that no
 * longer name an object, and emits changed(), plus selectionChanged() when the selection differs.
 * Object boxes are kept relative to their band and are turned into page millimetres by adding the
 * left margin and the tops of the bands above. The undo length at save time marks the saved point
 * for isModified().
 */
#include "designdocument.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace ReportModel;

namespace {

// Lines have no height (or width): they are hit within this much of their box.
const double lineReach = 1.0;

// Widens the box only along its empty dimension, by lineReach on each side; e.g. a horizontal line
// from 0,5 to 40,5 becomes 0,4 to 40,6, so a click within 1 mm of it hits. Normalizing first lets
// lines drawn right to left or upward contain points too.
QRectF reach(const QRectF &box)
{
    return box.normalized().adjusted(box.width() == 0 ? -lineReach : 0, box.height() == 0 ? -lineReach : 0,
                                     box.width() == 0 ? lineReach : 0, box.height() == 0 ? lineReach : 0);
}

// The starting page of a new design: newPage()'s page with one 20 mm master data band. load() also
// gives it to a report without pages, so that page() has a page to return.
Page designerPage()
{
    Page page = newPage();
    Band band;
    band.kind = BandKind::MasterData;
    band.name = QStringLiteral("MasterData1");
    band.dataSet = QStringLiteral("dybst");
    band.height = 20;
    page.bands << band;
    return page;
}

} // namespace

Text designerText(const QString &text)
{
    Text t;
    t.text = text;
    t.fontFamily = QStringLiteral("Arial");
    t.fontSize = 10;
    return t;
}

// Starts on a new design so that page() has a page from construction on.
DesignDocument::DesignDocument(QObject *parent) : QObject(parent)
{
    newReport();
}

void DesignDocument::load(const Report &report, const QString &fileName)
{
    State state;
    state.report = report;
    if (state.report.pages.isEmpty())
        state.report.pages << designerPage();
    // History is dropped and the saved point set to zero steps, so the loaded report counts as
    // unmodified until its first change; clearing the merge key keeps that change from merging
    // into anything.
    m_fileName = fileName;
    m_undo.clear();
    m_redo.clear();
    m_savedStep = 0;
    m_savedLost = false;
    m_lastMergeKey = 0;
    setState(state);
}

void DesignDocument::newReport()
{
    Report report;
    report.script = QStringLiteral("begin\n\nend.");   // a script of the designer's language, doing nothing
    report.pages << designerPage();
    // With no file name the new design has no file, and load() gives it no history.
    load(report, QString());
}

// isModified() compares this length with the undo list's. Clearing the merge key makes the next
// drag or typing a new step, so an edit after saving lengthens the history instead of merging into
// the saved step and leaving the length on the saved point.
void DesignDocument::markSaved()
{
    m_savedStep = m_undo.size();
    m_savedLost = false;
    m_lastMergeKey = 0;
}

void DesignDocument::setCurrentPage(int page)
{
    // Out-of-range and unchanged pages are ignored.
    if (page < 0 || page >= m_state.report.pages.size() || page == m_state.page)
        return;
    State state = m_state;
    // Refs name a band and index of one page, so the selection is emptied; setState() is called
    // directly, so switching pages is not a history step.
    state.page = page;
    state.selection.clear();
    setState(state);
}

void DesignDocument::setState(State state)
{
    // A restored or edited state may hold fewer pages than its page number.
    state.page = qBound(0, state.page, int(state.report.pages.size()) - 1);
    const bool selectionMoved = state.selection != m_state.selection;
    m_state = std::move(state);
    // Refs to objects that no longer exist, and repeated refs, are dropped here, after the
    // comparison above.
    m_state.selection = validSelection(m_state);
    Q_EMIT changed();
    if (selectionMoved)
        Q_EMIT selectionChanged();
}

// Keeps each ref whose band and index fall inside the state's current page, in the order given and
// only once.
QList<DesignDocument::ObjectRef> DesignDocument::validSelection(const State &state) const
{
    QList<ObjectRef> valid;
    const Page &page = state.report.pages.at(state.page);
    for (const ObjectRef &ref : state.selection)
        if (ref.band >= 0 && ref.band < page.bands.size() && ref.index >= 0 && ref.index < page.bands.at(ref.band).objects.size()
            && !valid.contains(ref))
            valid << ref;
    return valid;
}

void DesignDocument::change(const std::function<void(State &)> &work, int mergeKey)
{
    State next = m_state;
    work(next);
    // The old state is pushed unless this change carries the same non-zero merge key as the one
    // before and there is a step to merge into; then the earlier pushed state stays the start of
    // the step. E.g. every mouse move of a drag with key 5 after the first replaces only the
    // current state, and one undo goes back to before the drag.
    if (mergeKey == 0 || mergeKey != m_lastMergeKey || m_undo.isEmpty()) {
        // Pushing below the saved length overwrites the history the saved state stood on: saved at
        // 3, undone to 1, a change makes the length 2, and a later length of 3 would look saved
        // though its state differs.
        if (m_undo.size() < m_savedStep)
            m_savedLost = true;   // the saved state was undone past; it cannot come back now
        m_undo << m_state;
    }
    m_lastMergeKey = mergeKey;
    m_redo.clear();
    setState(next);
}

// The merge key is cleared so that an edit after undo starts its own step instead of merging into
// the step now on top.
void DesignDocument::undo()
{
    if (m_undo.isEmpty())
        return;
    m_redo << m_state;
    m_lastMergeKey = 0;
    setState(m_undo.takeLast());
}

// Mirror of undo(); pushing onto the undo list directly, not through change(), leaves the rest of
// the redo list for further redos.
void DesignDocument::redo()
{
    if (m_redo.isEmpty())
        return;
    m_undo << m_state;
    m_lastMergeKey = 0;
    setState(m_redo.takeLast());
}

// Top margin plus the heights of the bands above. An index at or past the last band gives the
// bottom of all bands, which the canvas uses for its height; e.g. margin 10 with bands of 20 and
// 15: band 2 starts at 45.
double DesignDocument::bandTop(int band) const
{
    double top = page().topMargin;
    for (int b = 0; b < band && b < page().bands.size(); ++b)
        top += page().bands.at(b).height;
    return top;
}

// Ranges are half-open, so a point on the border between two bands belongs to the lower one.
int DesignDocument::bandAt(QPointF mm) const
{
    for (int b = 0; b < page().bands.size(); ++b)
        if (mm.y() >= bandTop(b) && mm.y() < bandTop(b) + page().bands.at(b).height)
            return b;
    return -1;
}

// The ref must name an object of the current page.
const Object &DesignDocument::object(ObjectRef ref) const
{
    return page().bands.at(ref.band).objects.at(ref.index);
}

// The same lookup in a given state, for change() work that edits the copy instead of the current
// state.
Object &DesignDocument::objectIn(State &state, ObjectRef ref) const
{
    return state.report.pages[state.page].bands[ref.band].objects[ref.index];
}

// Adds the left margin and the band's top to the band-relative box, giving page millimetres.
QRectF DesignDocument::objectRect(ObjectRef ref) const
{
    return object(ref).box.translated(page().leftMargin, bandTop(ref.band));
}

// Band by band, each in its object order, which is the drawing order: later refs lie on top.
QList<DesignDocument::ObjectRef> DesignDocument::allObjects() const
{
    QList<ObjectRef> refs;
    for (int b = 0; b < page().bands.size(); ++b)
        for (int i = 0; i < page().bands.at(b).objects.size(); ++i)
            refs << ObjectRef{b, i};
    return refs;
}

DesignDocument::ObjectRef DesignDocument::objectAt(QPointF mm) const
{
    // A default ref (band -1) comes back when nothing is hit.
    const QList<ObjectRef> refs = allObjects();
    for (auto ref = refs.crbegin(); ref != refs.crend(); ++ref)   // the last drawn lies on top
        if (reach(objectRect(*ref)).contains(mm))
            return *ref;
    return {};
}

// Both rectangles are normalized so that a rubber band dragged in any direction works.
QList<DesignDocument::ObjectRef> DesignDocument::objectsIn(const QRectF &mm) const
{
    QList<ObjectRef> inside;
    for (const ObjectRef &ref : allObjects())
        if (mm.normalized().contains(objectRect(ref).normalized()))
            inside << ref;
    return inside;
}

// Rounds to the nearest multiple of the step, e.g. step 2.5 and 6.4 mm gives 7.5; with snapping
// off or a step of zero or less the value comes back unchanged.
double DesignDocument::snapped(double mm) const
{
    if (!m_snap || m_gridStep <= 0)
        return mm;
    return std::round(mm / m_gridStep) * m_gridStep;
}

// Not a history step; setState() drops invalid and repeated refs.
void DesignDocument::select(const QList<ObjectRef> &refs)
{
    State state = m_state;
    state.selection = refs;
    setState(state);
}

// Removes the ref when it is selected, else appends it.
void DesignDocument::toggleSelected(ObjectRef ref)
{
    QList<ObjectRef> refs = selection();
    if (!refs.removeOne(ref))
        refs << ref;
    select(refs);
}

void DesignDocument::selectAll()
{
    select(allObjects());
}

// Tries prefix1, prefix2 and so on against every object of the current page; the page has finitely
// many objects, so a free name is found.
QString DesignDocument::freeName(const QString &prefix) const
{
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        bool taken = false;
        for (const ObjectRef &ref : allObjects())
            taken = taken || object(ref).name == name;
        if (!taken)
            return name;
    }
}

DesignDocument::ObjectRef DesignDocument::insert(int band, Object object)
{
    // The band is clamped into the page's bands; the new ref's index is the band's old object
    // count because the object is appended at the end.
    band = qBound(0, band, int(page().bands.size()) - 1);
    const ObjectRef ref{band, int(page().bands.at(band).objects.size())};
    change([&](State &state) {
        state.report.pages[state.page].bands[band].objects << object;
        state.selection = {ref};
    });
    return ref;
}

// Every selected box moves by the same delta; a drag passes its merge key so its many moves make
// one step.
void DesignDocument::moveSelection(QPointF deltaMm, int mergeKey)
{
    if (selection().isEmpty())
        return;
    change([&](State &state) {
        for (const ObjectRef &ref : state.selection)
            objectIn(state, ref).box.translate(deltaMm);
    }, mergeKey);
}

// Each top-left stays put while width and height change by the delta, each held at zero; with no
// merge key every call is its own step.
void DesignDocument::resizeSelection(QSizeF deltaMm)
{
    if (selection().isEmpty())
        return;
    change([&](State &state) {
        for (const ObjectRef &ref : state.selection) {
            QRectF &box = objectIn(state, ref).box;
            box.setSize(QSizeF(qMax(0.0, box.width() + deltaMm.width()), qMax(0.0, box.height() + deltaMm.height())));
        }
    });
}

// Stores a page-millimetre rectangle relative to its band, the inverse of objectRect().
void DesignDocument::setObjectRect(ObjectRef ref, const QRectF &pageMm, int mergeKey)
{
    change([&](State &state) {
        objectIn(state, ref).box = pageMm.translated(-page().leftMargin, -bandTop(ref.band));
    }, mergeKey);
}

// The caller's function edits the object inside the copied state, so its edit is one history step
// like any other.
void DesignDocument::changeObject(ObjectRef ref, const std::function<void(Object &)> &changeIt, int mergeKey)
{
    change([&](State &state) { changeIt(objectIn(state, ref)); }, mergeKey);
}

void DesignDocument::deleteSelection()
{
    if (selection().isEmpty())
        return;
    change([&](State &state) {
        QList<ObjectRef> doomed = state.selection;
        // Sorted so that removal runs from the highest band and index down; removing index 1
        // before index 3 would shift the third to 2 and delete the wrong object.
        std::sort(doomed.begin(), doomed.end());
        for (auto ref = doomed.crbegin(); ref != doomed.crend(); ++ref)   // later indexes first
            state.report.pages[state.page].bands[ref->band].objects.removeAt(ref->index);
        state.selection.clear();
    });
}

void DesignDocument::copySelection()
{
    QList<ObjectRef> refs = selection();
    if (refs.isEmpty())
        return;
    // Sorted into page order so that pasting keeps the copies' stacking; an empty selection has
    // already returned, leaving the clipboard as it was.
    std::sort(refs.begin(), refs.end());
    m_clipboard.clear();
    for (const ObjectRef &ref : refs)
        m_clipboard << std::make_pair(ref.band, object(ref));
}

void DesignDocument::paste()
{
    if (m_clipboard.isEmpty())
        return;
    change([&](State &state) {
        Page &target = state.report.pages[state.page];
        state.selection.clear();
        for (const auto &[band, copied] : std::as_const(m_clipboard)) {
            // Clamped because the current page may have fewer bands than the one copied from.
            const int into = qBound(0, band, int(target.bands.size()) - 1);
            Object object = copied;
            // Moved 2 mm right and down so the copy does not hide its original.
            object.box.translate(2, 2);
            // Trailing digits are stripped and a free number added: copying Text3 with Text1 to
            // Text3 on the page gives Text4.
            object.name = freeName(object.name.remove(QRegularExpression(QStringLiteral("\\d+$"))));
            target.bands[into].objects << object;
            // The pasted copies become the selection.
            state.selection << ObjectRef{into, int(target.bands[into].objects.size()) - 1};
        }
    });
}

void DesignDocument::bringToFront()
{
    restackSelection(true);
}

void DesignDocument::sendToBack()
{
    restackSelection(false);
}

// The selected objects of each band move to its end (drawn last, on top) or to its start,
// in the order they had.
void DesignDocument::restackSelection(bool toFront)
{
    if (selection().isEmpty())
        return;
    change([&](State &state) {
        QList<ObjectRef> selected;
        // Each band splits into selected and other objects, each part in its order, and joins them
        // with the selected part last or first; the selection is rebuilt to the new indexes, e.g.
        // four objects with index 1 selected, to front: the rest are 0, 2, 3 and the selected one
        // becomes index 3.
        for (int b = 0; b < page().bands.size(); ++b) {
            QList<Object> &objects = state.report.pages[state.page].bands[b].objects;
            QList<Object> moved, rest;
            for (int i = 0; i < objects.size(); ++i)
                (state.selection.contains(ObjectRef{b, i}) ? moved : rest) << objects.at(i);
            objects = toFront ? rest + moved : moved + rest;
            for (int i = 0; i < moved.size(); ++i)
                selected << ObjectRef{b, int(toFront ? rest.size() : 0) + i};
        }
        state.selection = selected;
    });
}

// The first object in selection order is the anchor and stays put; the others only move, keeping
// their size, e.g. Right moves each so its right edge meets the anchor's.
void DesignDocument::align(Alignment alignment)
{
    if (selection().size() < 2)
        return;
    const QRectF anchor = objectRect(selection().first());
    change([&](State &state) {
        for (const ObjectRef &ref : state.selection.mid(1)) {
            const QRectF r = objectRect(ref);
            QPointF delta;
            switch (alignment) {
            case Alignment::Left: delta.setX(anchor.left() - r.left()); break;
            case Alignment::Right: delta.setX(anchor.right() - r.right()); break;
            case Alignment::Top: delta.setY(anchor.top() - r.top()); break;
            case Alignment::Bottom: delta.setY(anchor.bottom() - r.bottom()); break;
            case Alignment::HorizontalCentre: delta.setX(anchor.center().x() - r.center().x()); break;
            case Alignment::VerticalCentre: delta.setY(anchor.center().y() - r.center().y()); break;
            }
            objectIn(state, ref).box.translate(delta);
        }
    });
}

void DesignDocument::distribute(Qt::Orientation orientation)
{
    if (selection().size() < 3)
        return;
    QList<ObjectRef> refs = selection();
    const bool across = orientation == Qt::Horizontal;
    auto start = [&](ObjectRef ref) { return across ? objectRect(ref).left() : objectRect(ref).top(); };
    auto length = [&](ObjectRef ref) { return across ? objectRect(ref).width() : objectRect(ref).height(); };
    std::sort(refs.begin(), refs.end(), [&](ObjectRef a, ObjectRef b) { return start(a) < start(b); });
    double total = 0;
    for (const ObjectRef &ref : refs)
        total += length(ref);
    const double span = start(refs.last()) + length(refs.last()) - start(refs.first());
    // Sorted by leading edge, the first and last keep their places and the room between the
    // outermost edges, less the objects' total length, is split evenly. E.g. boxes at x 0, 10 and
    // 50, each 10 wide: span 60, total 30, gap 15, so the middle one moves to 25.
    const double gap = (span - total) / (refs.size() - 1);
    change([&](State &state) {
        double at = start(refs.first());
        for (const ObjectRef &ref : refs) {
            const double delta = at - start(ref);
            objectIn(state, ref).box.translate(across ? delta : 0, across ? 0 : delta);
            at += length(ref) + gap;
        }
    });
}

// Heights under 1 mm are raised to 1 so a band keeps an edge that can be grabbed.
void DesignDocument::setBandHeight(int band, double mm, int mergeKey)
{
    change([&](State &state) { state.report.pages[state.page].bands[band].height = qMax(1.0, mm); }, mergeKey);
}

// Runs the caller's edit on the current page of the copied state, as one step that never merges.
void DesignDocument::changePage(const std::function<void(Page &)> &changeIt)
{
    change([&](State &state) { changeIt(state.report.pages[state.page]); });
}
