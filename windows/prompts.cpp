/*
 * Implements the standard prompts with Qt's message boxes and input dialog. Each box is parented
 * to the application's active window and runs modally through exec(), so a call returns only once
 * the operator has answered. All text passes through lines() first. standard() hands out one
 * shared instance of these boxes.
 */
#include "prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Maps the interface's icons to QMessageBox's. None, and any value the switch does not name, gives
// NoIcon.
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

    bool question(const QString &caption, const QString &text, Answer preselected, const QString &details) override
    {
        QMessageBox box(QMessageBox::Question, caption, lines(text), QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        // Enter presses the default button, so `preselected` decides what Enter answers.
        box.setDefaultButton(preselected == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
        box.setDetailedText(details);
        return box.exec() == QMessageBox::Yes;
    }

    Choice saveChanges(const QString &caption, const QString &text) override
    {
        QMessageBox box(QMessageBox::Question, caption, lines(text), QMessageBox::NoButton, QApplication::activeWindow());
        QPushButton *save = box.addButton(QStringLiteral("保存(&S)"), QMessageBox::AcceptRole);
        QPushButton *discard = box.addButton(QStringLiteral("放弃(&D)"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QStringLiteral("取消(&C)"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.setEscapeButton(cancel);
        // Escape clicks cancel. Any button other than save or discard, or none at all, reads as
        // Cancel.
        box.exec();
        if (box.clickedButton() == save)
            return Choice::Save;
        return box.clickedButton() == discard ? Choice::Discard : Choice::Cancel;
    }

    std::optional<QString> textInput(const QString &caption, const QString &text) override
    {
        bool given = false;
        const QString typed = QInputDialog::getText(QApplication::activeWindow(), caption, lines(text), QLineEdit::Normal, QString(), &given);
        // When cancelled, `given` stays false and the result is nullopt. OK with an empty line
        // gives an empty string, not nullopt.
        return given ? std::optional<QString>(typed) : std::nullopt;
    }

private:
    // The text comes by value, so replace changes only this copy: "a\rb" becomes "a\nb".
    static QString lines(QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char('\n')); }
};

} // namespace

Prompts &Prompts::standard()
{
    // A function-local static, built on the first call and shared by every later one.
    static MessageBoxPrompts messageBoxes;
    return messageBoxes;
}
