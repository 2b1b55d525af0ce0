#pragma once

#include <QString>

struct PreparedReport;

// The name a template goes by: its file's name without the folder and the ".fr3".
QString templateName(const QString &path);

// The name of a run of pages wherever the operator meets it again (the print system's job
// list, a quick export's file): the template and the goods on it, "标签100 · 阿莫西林胶囊";
// a run of several goods names the first and how many kinds (print-list rows) there are.
QString documentName(const PreparedReport &prepared);
