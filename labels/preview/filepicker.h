#pragma once

#include <QString>

class QWidget;

// What the operator is asked for: a file to open, or a name to save under.
struct FilePick {
    enum class Purpose { Open, Save };

    Purpose purpose = Purpose::Open;
    QString caption;                  // empty: the dialog's own
    QString nameFilter;               // as QFileDialog takes it, such as "报表模板 (*.fr3)"
    bool hideFilterPatterns = false;  // show only the filter's name, not its patterns
    QString start;                    // the file selected at first; empty: the last folder
};

// Every file dialog of the program is shown by this one function. It returns the file
// picked, or empty when the operator cancelled.
//
// The dialog learns about the files it lists from their folder entries alone and never
// opens them. The program's database lies in the program's folder with SQLite's -wal and
// -shm files beside it, and SQLite keeps POSIX locks on them; such locks belong to the
// whole process and closing any descriptor of the file drops them. Qt's usual dialog opens
// every file it lists to tell its type, and the platform's native dialog may do the same,
// so afterwards another program sharing the database would think itself alone with it and
// rebuild the -shm this program has mapped.
QString pickFile(QWidget *parent, const FilePick &pick);
