#pragma once

#include "prompts.h"

#include <QList>
#include <QString>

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
    // The text typed into the next text asked for; none cancels it.
    void typeNext(std::optional<QString> text) { m_typed << text; }
    QList<Shown> shown;
    QStringList texts() const;

    void message(const QString &caption, const QString &text, Icon icon, const QString &details) override;
    bool question(const QString &caption, const QString &text, Answer preselected) override;
    std::optional<QString> textInput(const QString &caption, const QString &text) override;

private:
    QList<bool> m_answers;
    QList<std::optional<QString>> m_typed;
};
