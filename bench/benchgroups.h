#pragma once

#include <QString>

// The groups of bq-bench that live in files of their own.
void benchImport();
void benchExport();
void benchCatalogue(bool quick);
int catalogueProbe(const QString &folder, bool plain);   // child process: prints seconds and MiB
