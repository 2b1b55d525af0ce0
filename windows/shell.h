#pragma once

#include "seam.h"

#include <QString>

// The system shell's open operation: a program named as the program was written for
// Windows ("WINWORD.EXE" with a document, "iexplore.exe" with an address) is started with
// its parameter. Here the desktop's own handler opens the document (a relative name is
// taken in the current working directory), and the web browser an address. Throws
// ProgramError when the desktop has no program to open it.
class Shell : public Seam<Shell> {
public:
    virtual ~Shell() = default;
    virtual void open(const QString &program, const QString &parameter) = 0;

    static Shell &standard();   // the desktop's shell
};
