#!/usr/bin/python3
"""Edits an exported catalogue as an operator does in a spreadsheet program: every price
(the column headed 售价) of the first sheet raised by AMOUNT, then saved as LibreOffice
saves it for an older Excel (.xls).

    reprice-xlsx.py FILE.xlsx AMOUNT OUT.xls
"""
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl


def main():
    source, amount, target = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    book = openpyxl.load_workbook(source)
    sheet = book.worksheets[0]
    header = [cell.value for cell in sheet[1]]
    price = header.index("售价") + 1
    for row in range(2, sheet.max_row + 1):
        cell = sheet.cell(row, price)
        if isinstance(cell.value, (int, float)):
            cell.value = round(cell.value + amount, 2)
    with tempfile.TemporaryDirectory() as work:
        edited = os.path.join(work, os.path.splitext(os.path.basename(target))[0] + ".xlsx")
        book.save(edited)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + work + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", work, edited],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.move(os.path.splitext(edited)[0] + ".xls", target)


if __name__ == "__main__":
    main()
