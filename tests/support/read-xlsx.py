#!/usr/bin/python3
"""Prints what openpyxl, an independent reader, finds in an .xlsx file, as JSON:
{"sheets": [{"name": ..., "cells": {"A1": {"value", "type", "format", "border", "font", "size"}}}]}
Only cells that hold a value or carry a format other than the default are listed.

    read-xlsx.py FILE
"""
import json
import sys

import openpyxl


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheets = []
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                edges = {cell.border.left.style, cell.border.right.style, cell.border.top.style, cell.border.bottom.style}
                border = edges.pop() if len(edges) == 1 else "mixed"
                if cell.value is None and cell.number_format == "General" and border is None:
                    continue
                cells[cell.coordinate] = {
                    "value": cell.value,
                    "type": cell.data_type,
                    "format": cell.number_format,
                    "border": border,
                    "font": cell.font.name,
                    "size": cell.font.sz,
                }
        sheets.append({"name": sheet.title, "cells": cells})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    main()
