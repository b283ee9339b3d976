#!/usr/bin/python3
"""Draws the first sheet of an .xlsx file as a spreadsheet program shows it
at 100 %: column letters and row numbers, grid lines, the column widths, row
heights, fonts (sizes and bold), thin borders and horizontal alignment stored
in the file. Fonts the machine lacks (宋体) are drawn with WenQuanYi Micro
Hei at the same size.

    render-xlsx.py FILE.xlsx OUT.png [extra-rows] [extra-columns]

Needs python3-openpyxl and python3-pil (the latter only for this picture).
"""
import sys

import openpyxl
from openpyxl.utils import get_column_letter
from PIL import Image, ImageDraw, ImageFont

CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
HEADER_BG = (239, 239, 239)
GRID = (218, 220, 224)
TEXT = (0, 0, 0)
DEFAULT_WIDTH = 8.43
DEFAULT_HEIGHT_PT = 15
ROW_HEADER_PX = 40
COL_HEADER_PX = 22
TAB_PX = 26

_fonts = {}


def font(size_pt):
    px = round(size_pt * 96 / 72)
    if px not in _fonts:
        _fonts[px] = ImageFont.truetype(CJK_FONT, px)
    return _fonts[px]


def column_px(ws, col):
    dim = ws.column_dimensions.get(get_column_letter(col))
    width = dim.width if dim is not None and dim.customWidth else DEFAULT_WIDTH
    # A stored width counts characters of the default font's 7-pixel digit,
    # its padding included.
    return int(width * 7 + 0.5) if dim is not None and dim.customWidth else 64


def row_px(ws, row):
    dim = ws.row_dimensions.get(row)
    height = dim.height if dim is not None and dim.height else DEFAULT_HEIGHT_PT
    return round(height * 96 / 72)


def main(path, out, extra_rows=3, extra_cols=1):
    ws = openpyxl.load_workbook(path).worksheets[0]
    rows = ws.max_row + extra_rows
    cols = ws.max_column + extra_cols
    xs = [ROW_HEADER_PX]
    for c in range(1, cols + 1):
        xs.append(xs[-1] + column_px(ws, c))
    ys = [COL_HEADER_PX]
    for r in range(1, rows + 1):
        ys.append(ys[-1] + row_px(ws, r))
    width, height = xs[-1] + 1, ys[-1] + TAB_PX
    img = Image.new("RGB", (width, height), "white")
    d = ImageDraw.Draw(img)

    # Headers and grid.
    d.rectangle([0, 0, width, COL_HEADER_PX], fill=HEADER_BG)
    d.rectangle([0, 0, ROW_HEADER_PX, ys[-1]], fill=HEADER_BG)
    hf = font(9)
    for c in range(1, cols + 1):
        d.line([xs[c], 0, xs[c], ys[-1]], fill=GRID)
        d.text(((xs[c - 1] + xs[c]) / 2, COL_HEADER_PX / 2), get_column_letter(c), font=hf, fill=(60, 60, 60),
               anchor="mm")
    for r in range(1, rows + 1):
        d.line([0, ys[r], xs[-1], ys[r]], fill=GRID)
        d.text((ROW_HEADER_PX / 2, (ys[r - 1] + ys[r]) / 2), str(r), font=hf, fill=(60, 60, 60), anchor="mm")
    d.line([ROW_HEADER_PX, 0, ROW_HEADER_PX, ys[-1]], fill=(180, 180, 180))
    d.line([0, COL_HEADER_PX, xs[-1], COL_HEADER_PX], fill=(180, 180, 180))

    def empty(r, c):
        return c > ws.max_column or ws.cell(r, c).value in (None, "")

    # Cell texts: text overflows into empty neighbours as in the program.
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
        for cell in row:
            if cell.value in (None, ""):
                continue
            r, c = cell.row, cell.column
            text = str(cell.value).replace("\r", "").replace("\n", " ")
            f = font(cell.font.sz or 11)
            left, right = xs[c - 1], xs[c]
            tw = d.textlength(text, font=f)
            align = cell.alignment.horizontal or "general"
            if align == "center":
                x = (left + right) / 2 - tw / 2
            else:
                x = left + 3
            clip_left, clip_right = left, right
            cc = c
            while x + tw > clip_right and empty(r, cc + 1) and cc < cols:
                cc += 1
                clip_right = xs[cc]
            cc = c
            while x < clip_left and empty(r, cc - 1) and cc > 1:
                cc -= 1
                clip_left = xs[cc - 1]
            tile = Image.new("RGB", (int(clip_right - clip_left) - 1, ys[r] - ys[r - 1] - 1), "white")
            td = ImageDraw.Draw(tile)
            y = tile.height - 3
            for dx in ((0, 1) if cell.font.b else (0,)):  # bold drawn twice, as for a font with no bold face
                td.text((x - clip_left + dx - 1, y), text, font=f, fill=TEXT, anchor="ls")
            img.paste(tile, (int(clip_left) + 1, ys[r - 1] + 1))

    # Borders over the grid.
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
        for cell in row:
            b = cell.border
            r, c = cell.row, cell.column
            x0, x1, y0, y1 = xs[c - 1], xs[c], ys[r - 1], ys[r]
            for side, line in ((b.left, [x0, y0, x0, y1]), (b.right, [x1, y0, x1, y1]),
                               (b.top, [x0, y0, x1, y0]), (b.bottom, [x0, y1, x1, y1])):
                if side is not None and side.style:
                    d.line(line, fill=TEXT, width=2 if side.style in ("medium", "thick") else 1)

    # The sheet tab.
    d.rectangle([0, ys[-1], width, height], fill=HEADER_BG)
    name = ws.title
    tw = d.textlength(name, font=hf)
    d.rectangle([ROW_HEADER_PX, ys[-1], ROW_HEADER_PX + tw + 24, height - 4], fill="white", outline=(160, 160, 160))
    d.text((ROW_HEADER_PX + 12, ys[-1] + (TAB_PX - 4) / 2), name, font=hf, fill=TEXT, anchor="lm")
    img.save(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], *[int(a) for a in sys.argv[3:5]])
