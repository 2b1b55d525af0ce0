#pragma once

#include "spreadsheetprograms.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

// Stands in for the spreadsheet programs while it lives: finds the programs it is told
// of and records every start with the files it was given.
class ScriptedSpreadsheets : public StandIn<SpreadsheetPrograms> {
public:

    QString excel = QStringLiteral("/opt/office/soffice");   // empty: not installed
    QString wps = QStringLiteral("/opt/wps/et");

    struct Start {
        QString program;
        QStringList files;
    };
    QList<Start> starts;

    QString find(Kind kind) const override { return kind == Kind::Wps ? wps : excel; }
    void open(const QString &program, const QStringList &files) override { starts << Start{program, files}; }
};

// What an independent reader (Python's openpyxl) finds in an .xlsx file: the sheets, each
// with its cells by name ("A1") as objects of value, type, format, border, font and size.
QJsonObject readXlsx(const QString &path);
