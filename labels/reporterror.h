#pragma once

#include "programerror.h"

// An error of the report engine (a template it cannot read, data it cannot prepare).
class ReportError : public ProgramError {
public:
    using ProgramError::ProgramError;
};
