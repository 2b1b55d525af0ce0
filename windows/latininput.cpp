#include "latininput.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QLineEdit>

namespace {

// Answers the input method's question whether a widget takes its input: an input method
// asks the widget itself, and a line edit answers yes whatever its attribute says.
class InputMethodSwitch : public QObject {
public:
    InputMethodSwitch(QWidget *widget, std::function<bool()> on) : QObject(widget), m_widget(widget), m_on(std::move(on)) {}

    void update() const
    {
        m_widget->setAttribute(Qt::WA_InputMethodEnabled, m_on());
        if (m_widget->hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::InputMethodQuery)
            return QObject::eventFilter(watched, event);
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        if (!(query->queries() & Qt::ImEnabled))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        for (int bit = 0; bit < 32; ++bit)
            if (const auto asked = Qt::InputMethodQuery(query->queries().toInt() & int(1u << bit)))
                query->setValue(asked, asked == Qt::ImEnabled ? QVariant(m_on()) : widget->inputMethodQuery(asked));
        return true;
    }

private:
    QWidget *m_widget;
    std::function<bool()> m_on;
};

InputMethodSwitch *switchInputMethod(QWidget *widget, std::function<bool()> on)
{
    auto *inputSwitch = new InputMethodSwitch(widget, std::move(on));
    widget->installEventFilter(inputSwitch);
    // A box made of a line edit (a combo box, a spin box) may hand the focus to it.
    for (QLineEdit *inner : widget->findChildren<QLineEdit *>())
        inner->installEventFilter(inputSwitch);
    inputSwitch->update();
    return inputSwitch;
}

} // namespace

void typeLatinOnly(QWidget *widget)
{
    widget->setInputMethodHints(widget->inputMethodHints() | Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    switchInputMethod(widget, [] { return false; });
}

void chineseInputByColumn(QAbstractItemView *grid, const std::function<bool(int column)> &chinese)
{
    InputMethodSwitch *inputSwitch = switchInputMethod(grid, [grid, chinese] {
        const QModelIndex current = grid->currentIndex();
        return current.isValid() && chinese(current.column());
    });
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, inputSwitch, &InputMethodSwitch::update);
}
