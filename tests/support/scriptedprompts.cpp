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
}

bool ScriptedPrompts::question(const QString &caption, const QString &text, Answer preselected)
{
    shown << Shown{caption, text, Icon::Question, {}, preselected};
    if (m_answers.isEmpty())
        qFatal("a question was asked that the test did not expect: %s", qPrintable(text));
    return m_answers.takeFirst();
}

std::optional<QString> ScriptedPrompts::textInput(const QString &caption, const QString &text)
{
    shown << Shown{caption, text, Icon::None, {}};
    if (m_typed.isEmpty())
        qFatal("a text was asked for that the test did not expect: %s", qPrintable(text));
    return m_typed.takeFirst();
}
