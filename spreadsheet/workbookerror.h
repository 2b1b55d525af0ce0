#pragma once

#include "programerror.h"

// A workbook the program cannot take: a file that is no workbook, is damaged, lacks the
// sheet or columns an import needs, or holds no goods. Its text says why, for the operator.
// A failure of the database an import writes to is an EngineError instead, and is shown as
// what it is.
class WorkbookError : public ProgramError {
public:
    using ProgramError::ProgramError;
};
