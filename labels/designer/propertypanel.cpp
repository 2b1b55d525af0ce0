/*
 * Builds a form of boxes for the one selected object and keeps form and document in step both
 * ways. rebuild() throws the old form away on each selection change and adds rows through the add*
 * helpers. Each helper makes a box and pushes a refresher that reads the object into it with the
 * box's signals blocked. It runs that refresher once, then connects the box's own edit signal to
 * change(). change() raises m_writing around the document edit, so that a changed signal arriving
 * during that edit does not make refresh() push values back into the box being typed in. Otherwise
 * refresh() runs every refresher, or rebuilds when the bound object no longer matches.
 */
#include "propertypanel.h"

#include "enginedialogs.h"
#include "numberformat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

using namespace ReportModel;

namespace {

// Merge keys of the panel's boxes stay clear of the canvas's drags.
const int panelKeys = 1 << 24;

// The list's order is the type box's index order: the reader turns a symbology into its position,
// the writer turns an index back into a symbology, and a symbology missing from the list reads as
// index 0.
const QList<std::pair<Symbology, QString>> symbologies = {
    {Symbology::Ean13, QStringLiteral("EAN-13")},   {Symbology::Ean8, QStringLiteral("EAN-8")},
    {Symbology::Code128, QStringLiteral("Code 128")}, {Symbology::Code39, QStringLiteral("Code 39")},
    {Symbology::QrCode, QStringLiteral("QR 码")},     {Symbology::DataMatrix, QStringLiteral("DataMatrix")},
};

// Any alternative not tested here falls through to the rich-text name.
QString kindName(const Object &object)
{
    if (std::holds_alternative<Text>(object.content))
        return QStringLiteral("文本");
    if (const auto *barcode = std::get_if<Barcode>(&object.content))
        return barcode->symbology == Symbology::QrCode ? QStringLiteral("二维码") : QStringLiteral("条码");
    if (std::holds_alternative<Line>(object.content))
        return QStringLiteral("线");
    if (std::holds_alternative<ReportModel::Rectangle>(object.content))
        return QStringLiteral("矩形");
    if (std::holds_alternative<Picture>(object.content))
        return QStringLiteral("图片");
    return QStringLiteral("富文本");
}

// A drop-down list as narrow as the panel is: its longest entry (a font's name) would
// otherwise widen the panel past a laptop's screen and push the boxes out of sight.
void fitPanel(QComboBox *box)
{
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Eight characters is the width the box asks for, whatever the length of its entries.
    box->setMinimumContentsLength(8);
}

} // namespace

// The stretch is added before any form, so rebuild() inserting its form at index 0 always puts the
// boxes above the stretch.
PropertyPanel::PropertyPanel(DesignDocument &document, QWidget *parent) : QWidget(parent), m_document(document)
{
    setObjectName(QStringLiteral("propertyPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addStretch(1);   // the boxes stay at the top
    connect(&m_document, &DesignDocument::selectionChanged, this, &PropertyPanel::rebuild);
    connect(&m_document, &DesignDocument::changed, this, &PropertyPanel::refresh);
    // Run once here so an empty selection already shows its message when the panel first appears.
    rebuild();
}

// Number, line and text boxes pass their own key; checks, choices, the font and the picture pass
// none and use the default 0.
void PropertyPanel::change(const std::function<void(Object &)> &work, int mergeKey)
{
    m_writing = true;
    m_document.changeObject(m_ref, work, mergeKey);
    m_writing = false;
}

void PropertyPanel::refresh()
{
    // This is the changed signal of the panel's own edit; the box already shows what was typed,
    // and reading it back would fight the typing.
    if (m_writing)
        return;
    // Undone or redone to another selection, or to another kind of object in its place.
    if (m_ref.band >= 0 && (m_document.selection() != QList<DesignDocument::ObjectRef>{m_ref}
                            || m_document.object(m_ref).content.index() != m_kind)) {
        rebuild();
        return;
    }
    // Each refresher reads the object again and sets its box with signals blocked, so nothing is
    // written back.
    for (const auto &refresher : std::as_const(m_refreshers))
        refresher();
}

void PropertyPanel::rebuild()
{
    // Deleting the form deletes its boxes with it, and the refreshers hold pointers to those
    // boxes, so the list is cleared right after. On the first call m_form is null and the delete
    // does nothing.
    delete m_form;
    m_refreshers.clear();
    m_form = new QWidget(this);
    m_layout = new QFormLayout(m_form);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Index 0 puts the new form above the stretch the constructor added.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_form);
    // The guard shows the form on every return, the early one for no or many objects included.
    const auto shown = qScopeGuard([this] { m_form->show(); });   // once every box is in
    const QList<DesignDocument::ObjectRef> selected = m_document.selection();
    if (selected.size() != 1) {
        // The reference is reset, so no refresher is left that could read it.
        m_ref = {};
        m_layout->addRow(new QLabel(selected.isEmpty() ? QStringLiteral("没有选择对象。\n点击页面上的对象查看它的属性。")
                                                       : QStringLiteral("已选择 %1 个对象。").arg(selected.size()),
                                    m_form));
        return;
    }
    m_ref = selected.first();
    const Object &object = m_document.object(m_ref);
    // Kept so refresh() can tell when undo or redo replaced this object with one of another kind.
    m_kind = object.content.index();
    m_layout->addRow(new QLabel(QStringLiteral("<b>%1</b>").arg(kindName(object)), m_form));
    addLine("propName", QStringLiteral("名称"), [](const Object &o) { return o.name; },
            [](Object &o, const QString &v) { o.name = v; });
    // Position may go negative down to -1000 mm; width and height below stop at 0.
    addNumber("propX", QStringLiteral("左 (mm)"), -1000, 5000, 0.1, [](const Object &o) { return o.box.x(); },
              [](Object &o, double v) { o.box.moveLeft(v); });
    addNumber("propY", QStringLiteral("上 (mm)"), -1000, 5000, 0.1, [](const Object &o) { return o.box.y(); },
              [](Object &o, double v) { o.box.moveTop(v); });
    addNumber("propWidth", QStringLiteral("宽 (mm)"), 0, 5000, 0.1, [](const Object &o) { return o.box.width(); },
              [](Object &o, double v) { o.box.setWidth(v); });
    addNumber("propHeight", QStringLiteral("高 (mm)"), 0, 5000, 0.1, [](const Object &o) { return o.box.height(); },
              [](Object &o, double v) { o.box.setHeight(v); });

    if (std::holds_alternative<Text>(object.content)) {
        // These accessors use std::get without a check; that holds because refresh() rebuilds
        // before any refresher could meet another kind.
        auto text = [](const Object &o) -> const Text & { return std::get<Text>(o.content); };
        auto edit = [](Object &o) -> Text & { return std::get<Text>(o.content); };
        addTextBox("propText", QStringLiteral("文本"), [=](const Object &o) { return text(o).text; },
                   [=](Object &o, const QString &v) { edit(o).text = v; });
        addFont([=](const Object &o) { return text(o).fontFamily; }, [=](Object &o, const QString &v) { edit(o).fontFamily = v; });
        addNumber("propSize", QStringLiteral("字号 (磅)"), 2, 200, 0.5, [=](const Object &o) { return text(o).fontSize; },
                  [=](Object &o, double v) { edit(o).fontSize = v; });
        addCheck("propBold", QStringLiteral("粗体"), [=](const Object &o) { return text(o).bold; }, [=](Object &o, bool v) { edit(o).bold = v; });
        addCheck("propItalic", QStringLiteral("斜体"), [=](const Object &o) { return text(o).italic; },
                 [=](Object &o, bool v) { edit(o).italic = v; });
        addChoice("propHAlign", QStringLiteral("水平对齐"), {QStringLiteral("左"), QStringLiteral("居中"), QStringLiteral("右")},
                  [=](const Object &o) { return int(text(o).hAlign); }, [=](Object &o, int v) { edit(o).hAlign = HAlign(v); });
        addChoice("propVAlign", QStringLiteral("垂直对齐"), {QStringLiteral("上"), QStringLiteral("居中"), QStringLiteral("下")},
                  [=](const Object &o) { return int(text(o).vAlign); }, [=](Object &o, int v) { edit(o).vAlign = VAlign(v); });
        addCheck("propWordWrap", QStringLiteral("自动换行"), [=](const Object &o) { return text(o).wordWrap; },
                 [=](Object &o, bool v) { edit(o).wordWrap = v; });
        addCheck("propAutoShrink", QStringLiteral("放不下时缩小"), [=](const Object &o) { return text(o).autoShrink; },
                 [=](Object &o, bool v) { edit(o).autoShrink = v; });
        // NumberFormat::problem is the line's check: a format it objects to is never written, and
        // finishing the edit shows its reason.
        addLine("propFormat", QStringLiteral("数字格式"), [=](const Object &o) { return text(o).format; },
                [=](Object &o, const QString &v) { edit(o).format = v; }, &NumberFormat::problem);
        // labelForField finds the label the form layout made for the box found by its object name,
        // so the tooltip shows on the label.
        m_layout->labelForField(m_form->findChild<QWidget *>(QStringLiteral("propFormat")))
            ->setToolTip(QStringLiteral("如 %.2f：数字保留两位小数；%d：取整；%,.2f：加千位分隔；前后可有文字，如 ¥%.2f元；%% 是百分号"));
    } else if (std::holds_alternative<Barcode>(object.content)) {
        auto code = [](const Object &o) -> const Barcode & { return std::get<Barcode>(o.content); };
        auto edit = [](Object &o) -> Barcode & { return std::get<Barcode>(o.content); };
        addLine("propText", QStringLiteral("数据"), [=](const Object &o) { return code(o).data; },
                [=](Object &o, const QString &v) { edit(o).data = v; });
        QStringList names;
        // The type box's entries come from the same list its reader and writer index, so the three
        // stay in step.
        for (const auto &[symbology, name] : symbologies)
            names << name;
        addChoice("propBarcodeType", QStringLiteral("类型"), names,
                  [=](const Object &o) {
                      for (int i = 0; i < symbologies.size(); ++i)
                          if (symbologies.at(i).first == code(o).symbology)
                              return i;
                      return 0;
                  },
                  [=](Object &o, int v) { edit(o).symbology = symbologies.at(v).first; });
        addCheck("propShowText", QStringLiteral("显示数字"), [=](const Object &o) { return code(o).humanReadable; },
                 [=](Object &o, bool v) { edit(o).humanReadable = v; });
    } else if (std::holds_alternative<Line>(object.content)) {
        // Width runs from 0.05 to 10 mm in steps of 0.05.
        addNumber("propLineWidth", QStringLiteral("线宽 (mm)"), 0.05, 10, 0.05, [](const Object &o) { return std::get<Line>(o.content).width; },
                  [](Object &o, double v) { std::get<Line>(o.content).width = v; });
    } else if (std::holds_alternative<Picture>(object.content)) {
        // A picture gets only a button; its bytes are replaced whole, never edited in place.
        addPictureButton();
    } else if (std::holds_alternative<RichText>(object.content)) {
        addTextBox("propText", QStringLiteral("HTML"), [](const Object &o) { return std::get<RichText>(o.content).html; },
                   [](Object &o, const QString &v) { std::get<RichText>(o.content).html = v; });
    }
    // Every kind but a line gets the frame check and frame width.
    if (!std::holds_alternative<Line>(object.content)) {
        addCheck("propFrame", QStringLiteral("边框"), [](const Object &o) { return o.frame.visible; },
                 [](Object &o, bool v) { o.frame.visible = v; });
        addNumber("propFrameWidth", QStringLiteral("边框宽 (mm)"), 0.05, 10, 0.05, [](const Object &o) { return o.frame.width; },
                  [](Object &o, double v) { o.frame.width = v; });
    }
}

void PropertyPanel::addNumber(const char *name, const QString &label, double minimum, double maximum, double step,
                              const std::function<double(const Object &)> &read, const std::function<void(Object &, double)> &write)
{
    auto *box = new QDoubleSpinBox(m_form);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setDecimals(2);
    // m_nextKey is never reset, so every box of every rebuild gets its own key. For example, the
    // first box ever made gets 16777216 + 1.
    const int key = panelKeys + m_nextKey++;
    m_refreshers << [this, box, read] {
        // Blocking keeps setValue from emitting valueChanged, which would write the value back as
        // a change.
        const QSignalBlocker quiet(box);
        box->setValue(read(m_document.object(m_ref)));
    };
    // Fills the new box from the object at once.
    m_refreshers.last()();
    // valueChanged fires for each step and each accepted keystroke; the shared key lets all of
    // them merge into one step.
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, write, key](double value) {
        change([&](Object &o) { write(o, value); }, key);
    });
    m_layout->addRow(label, box);
}

void PropertyPanel::addCheck(const char *name, const QString &label, const std::function<bool(const Object &)> &read,
                             const std::function<void(Object &, bool)> &write)
{
    auto *box = new QCheckBox(m_form);
    box->setObjectName(QString::fromLatin1(name));
    m_refreshers << [this, box, read] {
        const QSignalBlocker quiet(box);
        box->setChecked(read(m_document.object(m_ref)));
    };
    m_refreshers.last()();
    // toggled with no key: each toggle is handed to change() on its own.
    connect(box, &QCheckBox::toggled, this, [this, write](bool on) { change([&](Object &o) { write(o, on); }); });
    m_layout->addRow(label, box);
}

void PropertyPanel::addLine(const char *name, const QString &label, const std::function<QString(const Object &)> &read,
                            const std::function<void(Object &, const QString &)> &write,
                            const std::function<QString(QStringView)> &problem)
{
    auto *box = new QLineEdit(m_form);
    box->setObjectName(QString::fromLatin1(name));
    const int key = panelKeys + m_nextKey++;
    const auto show = [this, box, read] {
        const QString value = read(m_document.object(m_ref));
        // Setting only a differing text keeps the cursor and selection of the box when an
        // unrelated change refreshes it.
        if (box->text() != value) {
            const QSignalBlocker quiet(box);
            box->setText(value);
        }
    };
    m_refreshers << show;
    show();
    // What is typed is kept whenever it is valid: halfway ("%.2") it is not, and the
    // object keeps its last valid value until the typing is done.
    connect(box, &QLineEdit::textEdited, this, [this, read, write, problem, key](const QString &text) {
        // textEdited comes only from typing, never from setText. A text equal to the stored one is
        // not written, and with no problem check every text is accepted.
        if (text != read(m_document.object(m_ref)) && (!problem || problem(text).isEmpty()))
            change([&](Object &o) { write(o, text); }, key);
    });
    if (problem) {
        // Done with a value that cannot be used: the box shows the kept one again, then says
        // why (in that order, so the focus the notice takes finds nothing more to refuse).
        connect(box, &QLineEdit::editingFinished, this, [this, box, problem, show] {
            const QString refused = problem(box->text());
            if (refused.isEmpty())
                return;
            // The box shows the kept value first, so by the time the notice takes focus, the box
            // text is already valid.
            show();
            EngineDialogs::current().notice(this, refused);
        });
    }
    m_layout->addRow(label, box);
}

void PropertyPanel::addTextBox(const char *name, const QString &label, const std::function<QString(const Object &)> &read,
                               const std::function<void(Object &, const QString &)> &write)
{
    auto *box = new QPlainTextEdit(m_form);
    box->setObjectName(QString::fromLatin1(name));
    // Fixed at 70 pixels high.
    box->setFixedHeight(70);
    const int key = panelKeys + m_nextKey++;
    m_refreshers << [this, box, read] {
        const QString value = read(m_document.object(m_ref));
        if (box->toPlainText() != value) {
            const QSignalBlocker quiet(box);
            box->setPlainText(value);
        }
    };
    m_refreshers.last()();
    // textChanged also fires on setPlainText, but the refresher blocks signals while setting, so
    // only typing reaches change().
    connect(box, &QPlainTextEdit::textChanged, this, [this, box, write, key] {
        const QString text = box->toPlainText();
        change([&](Object &o) { write(o, text); }, key);
    });
    m_layout->addRow(label, box);
}

void PropertyPanel::addChoice(const char *name, const QString &label, const QStringList &choices,
                              const std::function<int(const Object &)> &read, const std::function<void(Object &, int)> &write)
{
    auto *box = new QComboBox(m_form);
    box->setObjectName(QString::fromLatin1(name));
    fitPanel(box);
    box->addItems(choices);
    m_refreshers << [this, box, read] {
        const QSignalBlocker quiet(box);
        // The reader's int is used directly as the index, so enum values and choice order must
        // agree: 0 is the first entry.
        box->setCurrentIndex(read(m_document.object(m_ref)));
    };
    m_refreshers.last()();
    // activated fires only when the user picks an entry, not on setCurrentIndex.
    connect(box, &QComboBox::activated, this, [this, write](int index) { change([&](Object &o) { write(o, index); }); });
    m_layout->addRow(label, box);
}

void PropertyPanel::addFont(const std::function<QString(const Object &)> &read, const std::function<void(Object &, const QString &)> &write)
{
    auto *box = new QFontComboBox(m_form);
    box->setObjectName(QStringLiteral("propFont"));
    fitPanel(box);
    // Editable, so the stored family name can be shown as text even when the list does not offer
    // it.
    box->setEditable(true);
    m_refreshers << [this, box, read] {
        const QSignalBlocker quiet(box);
        // setEditText shows the stored name exactly as written, whether or not that family is in
        // the list.
        box->setEditText(read(m_document.object(m_ref)));
    };
    m_refreshers.last()();
    // Only the family of the chosen font is written; size and style stay in their own boxes.
    connect(box, &QFontComboBox::currentFontChanged, this, [this, write](const QFont &font) {
        change([&](Object &o) { write(o, font.family()); });
    });
    m_layout->addRow(QStringLiteral("字体"), box);
}

void PropertyPanel::addPictureButton()
{
    auto *button = new QPushButton(QStringLiteral("更换图片…"), m_form);
    button->setObjectName(QStringLiteral("propPicture"));
    connect(button, &QPushButton::clicked, this, [this] {
        const QString path = EngineDialogs::current().chooseFile(this, QStringLiteral("选择图片"),
                                                                 QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.svg)"), false);
        // An empty path means nothing was chosen, and the object stays as it is.
        if (path.isEmpty())
            return;
        QFile file(path);
        // A file that cannot be opened changes nothing; the notice gives the path and the reason.
        if (!file.open(QIODevice::ReadOnly)) {
            EngineDialogs::current().notice(this, QStringLiteral("不能打开图片“%1”：%2").arg(path, file.errorString()));
            return;
        }
        const QByteArray bytes = file.readAll();
        // The file's bytes are stored as read, with no check that they decode as an image.
        // std::get cannot throw here because this button is only made for pictures.
        change([&](Object &o) { std::get<Picture>(o.content).image = bytes; });
    });
    m_layout->addRow(QStringLiteral("图片"), button);
}
