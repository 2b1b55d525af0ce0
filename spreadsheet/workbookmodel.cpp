/*
 * Builds workbooks in memory and writes them with libxlsxwriter. Worksheets keep rows of cells
 * that grow on demand. Every sheet shares its workbook's list of formats, and each cell names its
 * format by index, so equal formats are stored once. writeXlsx turns each distinct format into a
 * library format, then writes every sheet's cells row by row in constant-memory mode, checking
 * each call.
 */
#include "workbookmodel.h"

#include "engineerror.h"
#include "valuetext.h"

#include <QDir>
#include <memory>
#include <xlsxwriter.h>

Worksheet::Worksheet(QString name, QVector<CellFormat> &formats) : m_name(std::move(name)), m_formats(formats)
{
}

Worksheet::Cell &Worksheet::cell(int row, int column)
{
    // The bounds are those of an .xlsx sheet, counted from 1: 1048576 rows and 16384 columns.
    if (row < 1 || column < 1 || row > 1048576 || column > 16384)
        throw EngineError(QStringLiteral("单元格（%1, %2）不在工作表内").arg(row).arg(column));
    // Rows, and a row's cells, grow only as far as the cell asked for; the cells added have no
    // value and format 0.
    if (row > m_rows.size())
        m_rows.resize(row);
    QVector<Cell> &cells = m_rows[row - 1];
    if (column > cells.size())
        cells.resize(column);
    return cells[column - 1];
}

void Worksheet::setValue(int row, int column, const QString &text)
{
    cell(row, column).value = text;
}

void Worksheet::setNumber(int row, int column, double number)
{
    cell(row, column).value = number;
}

QString Worksheet::value(int row, int column) const
{
    // Reading never grows the grid: a cell outside it reads as empty text.
    if (row < 1 || row > m_rows.size() || column < 1 || column > m_rows.at(row - 1).size())
        return {};
    return valueText(m_rows.at(row - 1).at(column - 1).value);
}

// A workbook has a handful of distinct formats; cells refer to them by number.
void Worksheet::changeFormat(int row, int column, const std::function<void(CellFormat &)> &change)
{
    // Formats are compared whole. For example, setting borders on a cell with format 2 copies
    // format 2 and changes the copy, then reuses an equal entry if one exists (0 when the change
    // gives back the default), else appends it and takes the new last index.
    Cell &target = cell(row, column);
    CellFormat changed = m_formats.at(target.format);
    change(changed);
    const qsizetype known = m_formats.indexOf(changed);
    if (known >= 0) {
        target.format = int(known);
    } else {
        m_formats << changed;
        target.format = int(m_formats.size()) - 1;
    }
}

void Worksheet::setNumberFormat(int row, int column, const QString &format)
{
    changeFormat(row, column, [&](CellFormat &f) { f.numberFormat = format; });
}

void Worksheet::setBorders(int row, int column, int lineStyle)
{
    changeFormat(row, column, [&](CellFormat &f) { f.borderLineStyle = lineStyle; });
}

void Worksheet::setFont(int row, int column, const QString &name, double size)
{
    changeFormat(row, column, [&](CellFormat &f) {
        f.fontName = name;
        f.fontSize = size;
    });
}

Workbook::Workbook()
{
    // Each sheet refers to this workbook's m_formats, which is how all the sheets share one list
    // of formats.
    m_sheets.push_back(std::make_unique<Worksheet>(QStringLiteral("Sheet1"), m_formats));
}

Worksheet &Workbook::worksheet(int index)
{
    // The non-const overload reuses the const one's check and casts the constness away again, as
    // *this was non-const to begin with.
    return const_cast<Worksheet &>(std::as_const(*this).worksheet(index));
}

const Worksheet &Workbook::worksheet(int index) const
{
    if (index < 1 || index > worksheetCount())
        throw EngineError(QStringLiteral("工作簿中没有第 %1 个工作表").arg(index));
    return *m_sheets.at(index - 1);
}

Worksheet *Workbook::worksheet(const QString &name)
{
    // The first sheet whose name matches, letter case aside, is returned.
    for (const auto &sheet : m_sheets)
        if (sheet->name().compare(name, Qt::CaseInsensitive) == 0)
            return sheet.get();
    return nullptr;
}

namespace {

[[noreturn]] void writeFailed(const QString &path, lxw_error error)
{
    // lxw_strerror gives the library's text for the error code, and the path is shown with native
    // separators.
    throw EngineError(QStringLiteral("不能写入工作簿“%1”：%2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error))));
}

void check(const QString &path, lxw_error error)
{
    if (error != LXW_NO_ERROR)
        writeFailed(path, error);
}

// Made from what the model holds, a part of the workbook fails to be made only when
// memory runs out.
template<typename Part>
Part *made(const QString &path, Part *part)
{
    if (!part)
        writeFailed(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
    return part;
}

} // namespace

void writeXlsx(const Workbook &workbook, const QString &path)
{
    // Rows go out in order and are not kept: the memory of a large export stays small.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The file is written only as the workbook closes: one given up on is freed unwritten.
    std::unique_ptr<lxw_workbook, decltype(&lxw_workbook_free)> book(
        made(path, workbook_new_opt(path.toUtf8().constData(), &options)), &lxw_workbook_free);
    // formats is indexed like workbook.formats(), so a cell's format index picks its library
    // format directly; the default format maps to nullptr, the library's default.
    QVector<lxw_format *> formats;
    for (const CellFormat &format : workbook.formats()) {
        if (format == CellFormat()) {
            formats << nullptr;
            continue;
        }
        lxw_format *f = made(path, workbook_add_format(book.get()));
        if (!format.numberFormat.isEmpty())
            format_set_num_format(f, format.numberFormat.toUtf8().constData());
        // Only line style 1 is mapped, to a thin border; any other value writes no border.
        if (format.borderLineStyle == 1)
            format_set_border(f, LXW_BORDER_THIN);
        if (!format.fontName.isEmpty())
            format_set_font_name(f, format.fontName.toUtf8().constData());
        if (format.fontSize > 0)
            format_set_font_size(f, format.fontSize);
        formats << f;
    }
    for (int s = 1; s <= workbook.worksheetCount(); ++s) {
        const Worksheet &sheet = workbook.worksheet(s);
        lxw_worksheet *out = made(path, workbook_add_worksheet(book.get(), sheet.name().toUtf8().constData()));
        // The model's rows() are already counted from 0, so r and c serve directly as the
        // library's row and column.
        for (int r = 0; r < sheet.rows().size(); ++r) {
            const QVector<Worksheet::Cell> &cells = sheet.rows().at(r);
            for (int c = 0; c < cells.size(); ++c) {
                const Worksheet::Cell &cell = cells.at(c);
                lxw_format *format = formats.at(cell.format);
                // A double is written as a number and a non-empty text as a string; an empty or
                // missing value is written only as a formatted blank, and a cell with neither
                // value nor format is not written at all.
                if (cell.value.typeId() == QMetaType::Double)
                    check(path, worksheet_write_number(out, lxw_row_t(r), lxw_col_t(c), cell.value.toDouble(), format));
                else if (!cell.value.toString().isEmpty())
                    check(path, worksheet_write_string(out, lxw_row_t(r), lxw_col_t(c), cell.value.toString().toUtf8().constData(), format));
                else if (format)
                    check(path, worksheet_write_blank(out, lxw_row_t(r), lxw_col_t(c), format));
            }
        }
    }
    // release() hands the workbook over to workbook_close, which writes the file and frees it, so
    // the unique_ptr must not free it as well.
    check(path, workbook_close(book.release()));
}
