#!/usr/bin/env python3
"""Prints a workbook's first sheet as JSON: its title and its rows, each cell
as [kind, value] with kind "n" (number), "s" (text), "d" (date, dd/mm/yyyy),
"b" (yes/no), "f" (a formula, its text) or "" (empty): a text that begins
with "=" is "s", a formula never is. Used by the tests to read exported workbooks back
with a reader that is not the writer.

Every XML part of the workbook is first parsed by a strict parser (a part
that is not well-formed fails the reading, as a spreadsheet program refuses
the file), and a text's "_xHHHH_" is read as the character HHHH, as
spreadsheet programs read it."""
import datetime
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ElementTree

import openpyxl

with zipfile.ZipFile(sys.argv[1]) as parts:
    for name in parts.namelist():
        if name.endswith(".xml") or name.endswith(".rels"):
            try:
                ElementTree.fromstring(parts.read(name))
            except ElementTree.ParseError as e:
                sys.exit("%s is not well-formed: %s" % (name, e))

ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def unescaped(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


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
            cells.append(["s", unescaped(str(v))])
    rows.append(cells)
json.dump({"sheets": len(book.worksheets), "title": sheet.title, "rows": rows}, sys.stdout, ensure_ascii=False)
