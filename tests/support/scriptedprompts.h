#pragma once

#include "prompts.h"

#include <QList>
#include <QString>
#include <functional>

// Stands in for the message boxes while it lives: records what was shown and answers
// questions from a script.
class ScriptedPrompts : public StandIn<Prompts> {
public:
    struct Shown {
        QString caption;
        QString text;
        Icon icon;
        QString details;
        Answer preselected = Answer::Yes;   // of a question
    };

    void answerNext(bool yes) { m_answers << yes; }
    void chooseNext(Choice choice) { m_choices << choice; }
    // The text typed into the next text asked for; none cancels it.
    void typeNext(std::optional<QString> text) { m_typed << text; }
    QList<Shown> shown;
    std::function<void()> onMessage;   // run as each message is shown, while the program waits for it
    QStringList texts() const;

    void message(const QString &caption, const QString &text, Icon icon, const QString &details) override;
    bool question(const QString &caption, const QString &text, Answer preselected, const QString &details) override;
    Choice saveChanges(const QString &caption, const QString &text) override;
    std::optional<QString> textInput(const QString &caption, const QString &text) override;

private:
    QList<bool> m_answers;
    QList<Choice> m_choices;
    QList<std::optional<QString>> m_typed;
};
