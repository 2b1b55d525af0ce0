#pragma once

#include <QString>

// The help document, delivered beside the program and updated by each install.
QString helpDocumentName();

// Where 帮助 finds the help document: in the working folder first, then beside the program
// (a menu starts the program in the operator's home folder). Throws ProgramError naming
// both folders when neither holds it.
QString findHelpDocument(const QString &workingDir, const QString &programDir);
