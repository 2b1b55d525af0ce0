#pragma once

// The groups of bq-bench that live in files of their own.
void benchImport();
void benchExport();
