#pragma once

#include "seam.h"

#include <QString>

class QWidget;

// The report engine's own small dialogs, shared by its preview and its designer: a file
// name to open or to save, a notice, and the question whether to keep changes. Tests put
// scripted ones in place.
class EngineDialogs : public Seam<EngineDialogs> {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~EngineDialogs() = default;
    // A file to open (`save` false) or to save to; empty when cancelled. `filter` as Qt's
    // file dialogs take it, such as "报表模板 (*.fr3)".
    virtual QString chooseFile(QWidget *parent, const QString &caption, const QString &filter, bool save) = 0;
    virtual void notice(QWidget *parent, const QString &text) = 0;
    virtual Answer ask(QWidget *parent, const QString &question) = 0;   // Yes, No or Cancel

    static EngineDialogs &standard();   // the real dialogs
};

// The caption of the engine's own boxes.
QString reportEngineCaption();

// The path with the suffix added when it does not end in it already; empty stays empty.
QString withSuffix(QString path, const QString &suffix);
