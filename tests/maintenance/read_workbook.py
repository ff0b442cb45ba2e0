#!/usr/bin/env python3
"""Prints a workbook's first sheet as JSON: its title and its rows, each cell
as [kind, value] with kind "n" (number), "s" (text), "d" (date, dd/mm/yyyy),
"b" (yes/no), "f" (a formula, its text) or "" (empty): a text that begins
with "=" is "s", a formula never is. Used by the tests to read exported workbooks back
with a reader that is not the writer."""
import datetime
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = []
for row in sheet.iter_rows():
    cells = []
    for cell in row:
        v = cell.value
        if v is None:
            cells.append(["", None])
        elif cell.data_type == "f":
            cells.append(["f", str(v)])
        elif isinstance(v, bool):
            cells.append(["b", v])
        elif isinstance(v, (int, float)):
            cells.append(["n", v])
        elif isinstance(v, (datetime.datetime, datetime.date)):
            cells.append(["d", v.strftime("%d/%m/%Y")])
        else:
            cells.append(["s", str(v)])
    rows.append(cells)
json.dump({"sheets": len(book.worksheets), "title": sheet.title, "rows": rows}, sys.stdout, ensure_ascii=False)
