#!/usr/bin/python3
"""Prints what openpyxl reads from a workbook as JSON: the sheets, the title, the merged ranges,
the custom column widths, the used size, the page setup and every cell of the first sheet with its
value and look.
Cells hidden inside a merged range are listed with "merged": true and no look of their own."""
import json
import sys

import openpyxl
from openpyxl.cell.cell import MergedCell


def side(s):
    return s.style if s is not None else None


def main():
    wb = openpyxl.load_workbook(sys.argv[1])
    ws = wb.worksheets[0]
    cells = {}
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row, min_col=1, max_col=ws.max_column):
        for c in row:
            if isinstance(c, MergedCell):
                cells[c.coordinate] = {"merged": True, "value": c.value}
                continue
            cells[c.coordinate] = {
                "value": c.value,
                "type": c.data_type,
                "bold": bool(c.font.b),
                "horizontal": c.alignment.horizontal,
                "vertical": c.alignment.vertical,
                "wrap": bool(c.alignment.wrap_text),
                "top": side(c.border.top),
                "bottom": side(c.border.bottom),
                "left": side(c.border.left),
                "right": side(c.border.right),
                "format": c.number_format,
            }
    print(json.dumps({
        "sheets": wb.sheetnames,
        "title": wb.properties.title,
        "max_row": ws.max_row,
        "max_column": ws.max_column,
        "merges": sorted(str(r) for r in ws.merged_cells.ranges),
        "widths": {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth},
        "cells": cells,
        "page": {
            "paper": ws.page_setup.paperSize,
            "orientation": ws.page_setup.orientation,
            "scale": ws.page_setup.scale,
            "fit": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
            "title_rows": ws.print_title_rows,
            "breaks": [b.id for b in ws.row_breaks.brk],
        },
    }, ensure_ascii=False))


main()
