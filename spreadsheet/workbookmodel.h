#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

// A workbook as the exports build it in memory, cell by cell, before it is written out:
// worksheets of cells holding a text or a number, each cell with the few formats the
// exports set (a number format such as "@", a border line style on every edge, a font).
struct CellFormat {
    QString numberFormat;   // empty: General
    int borderLineStyle = 0;  // 0: none, 1: thin continuous line on every edge
    QString fontName;       // empty: the workbook's default
    double fontSize = 0;    // 0: the workbook's default

    bool operator==(const CellFormat &other) const = default;
};

class Worksheet {
public:
    explicit Worksheet(QString name, QVector<CellFormat> &formats);

    QString name() const { return m_name; }

    // Rows and columns count from 1, as in the spreadsheet.
    void setValue(int row, int column, const QString &text);
    void setNumber(int row, int column, double number);
    QString value(int row, int column) const;   // a number as its plain text
    void setNumberFormat(int row, int column, const QString &format);
    void setBorders(int row, int column, int lineStyle);
    void setFont(int row, int column, const QString &name, double size);

    // What the writer iterates over: rows and columns from 0; a cell with neither text nor
    // format is not there.
    struct Cell {
        QVariant value;   // a QString or a double; none when the cell was only formatted
        int format = 0;   // into the workbook's formats; 0 is the default format
    };
    const QVector<QVector<Cell>> &rows() const { return m_rows; }

private:
    Cell &cell(int row, int column);
    void changeFormat(int row, int column, const std::function<void(CellFormat &)> &change);

    QString m_name;
    QVector<CellFormat> &m_formats;
    QVector<QVector<Cell>> m_rows;
};

class Workbook {
public:
    Workbook();   // one worksheet, "Sheet1", as a new workbook has

    int worksheetCount() const { return int(m_sheets.size()); }
    Worksheet &worksheet(int index);                 // from 1
    const Worksheet &worksheet(int index) const;
    Worksheet *worksheet(const QString &name);       // letter case aside; nullptr when there is none
    const QVector<CellFormat> &formats() const { return m_formats; }

private:
    QVector<CellFormat> m_formats{CellFormat()};
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
};

// Writes the workbook as an Office Open XML file (.xlsx). Throws EngineError.
void writeXlsx(const Workbook &workbook, const QString &path);
