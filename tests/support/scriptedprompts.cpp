/*
 * Records every prompt in `shown` and answers questions, save-changes choices and text requests
 * from the queues filled by answerNext, chooseNext and typeNext, each taken first in, first out. A
 * prompt the test left no answer for ends the whole test run through qFatal and returns no
 * default.
 */
#include "scriptedprompts.h"

#include <QtGlobal>

QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

void ScriptedPrompts::message(const QString &caption, const QString &text, Icon icon, const QString &details)
{
    shown << Shown{caption, text, icon, details};
    // Runs only after the message is recorded, so onMessage already finds it in `shown`.
    if (onMessage)
        onMessage();
}

bool ScriptedPrompts::question(const QString &caption, const QString &text, Answer preselected, const QString &details)
{
    // A question keeps its preselected answer, so a test can check which button was the default;
    // the other prompts keep the struct's Yes.
    shown << Shown{caption, text, Icon::Question, details, preselected};
    if (m_answers.isEmpty())
        qFatal("a question was asked that the test did not expect: %s", qPrintable(text));
    return m_answers.takeFirst();
}

Prompts::Choice ScriptedPrompts::saveChanges(const QString &caption, const QString &text)
{
    shown << Shown{caption, text, Icon::Question, {}};
    if (m_choices.isEmpty())
        qFatal("whether to save changes was asked, which the test did not expect: %s", qPrintable(text));
    return m_choices.takeFirst();
}

std::optional<QString> ScriptedPrompts::textInput(const QString &caption, const QString &text)
{
    shown << Shown{caption, text, Icon::None, {}};
    if (m_typed.isEmpty())
        qFatal("a text was asked for that the test did not expect: %s", qPrintable(text));
    return m_typed.takeFirst();
}
