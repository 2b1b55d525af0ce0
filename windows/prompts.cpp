#include "prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon boxIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information: return QMessageBox::Information;
    case Prompts::Icon::Exclamation: return QMessageBox::Warning;
    case Prompts::Icon::Error: return QMessageBox::Critical;
    case Prompts::Icon::Question: return QMessageBox::Question;
    case Prompts::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

class MessageBoxPrompts : public Prompts {
public:
    void message(const QString &caption, const QString &text, Icon icon, const QString &details) override
    {
        QMessageBox box(boxIcon(icon), caption, lines(text), QMessageBox::Ok, QApplication::activeWindow());
        box.setDetailedText(details);
        box.exec();
    }

    bool question(const QString &caption, const QString &text, Answer preselected) override
    {
        QMessageBox box(QMessageBox::Question, caption, lines(text), QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setDefaultButton(preselected == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    std::optional<QString> textInput(const QString &caption, const QString &text) override
    {
        bool given = false;
        const QString typed = QInputDialog::getText(QApplication::activeWindow(), caption, lines(text), QLineEdit::Normal, QString(), &given);
        return given ? std::optional<QString>(typed) : std::nullopt;
    }

private:
    static QString lines(QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char('\n')); }
};

} // namespace

Prompts &Prompts::standard()
{
    static MessageBoxPrompts messageBoxes;
    return messageBoxes;
}
