#!/usr/bin/env python3
"""Reads an exported workbook back with openpyxl and prints what a
spreadsheet program would see, as JSON: the sheet names, the size of the
used range, every cell that exists (value, type, font, borders, alignment)
and the column widths that were set."""
import json
import sys

import openpyxl


def main(path):
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            b = c.border
            cells[c.coordinate] = {
                "value": c.value,
                "type": c.data_type,
                "bold": bool(c.font.b),
                "font": c.font.name,
                "size": float(c.font.sz) if c.font.sz is not None else None,
                "borders": [b.left.style, b.right.style, b.top.style, b.bottom.style],
                "halign": c.alignment.horizontal,
            }
    widths = {}
    for letter, dim in ws.column_dimensions.items():
        if dim.customWidth:
            # A width set for a span of columns applies to each of them.
            for i in range(dim.min, dim.max + 1):
                widths[openpyxl.utils.get_column_letter(i)] = dim.width
    json.dump({
        "sheets": wb.sheetnames,
        "maxRow": ws.max_row,
        "maxColumn": ws.max_column,
        "cells": cells,
        "widths": widths,
    }, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
