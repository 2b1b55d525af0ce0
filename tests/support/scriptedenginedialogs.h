#pragma once

#include "enginedialogs.h"

#include <QList>
#include <QStringList>

// Stands in for the report engine's dialogs while it lives: file names and answers come
// from a script (an empty file name cancels, no answer left is Cancel), and what was
// asked and told is recorded.
class ScriptedEngineDialogs : public StandIn<EngineDialogs> {
public:

    QStringList files;       // the next file names, in turn
    QList<Answer> answers;   // the next answers, in turn
    QStringList asked;       // captions of file dialogs, then questions, as they came
    QStringList notices;

    QString chooseFile(QWidget *, const QString &caption, const QString &, bool) override
    {
        asked << caption;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    void notice(QWidget *, const QString &text) override { notices << text; }
    Answer ask(QWidget *, const QString &question) override
    {
        asked << question;
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
};
