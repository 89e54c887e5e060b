#!/usr/bin/env python3
"""Renders a terminal screen captured with `tmux capture-pane -e -p` as SVG.

Reads the capture (UTF-8 text with SGR colour escapes) on standard input and
writes an SVG picture of the screen, cell by cell, in the PC's 16 colours.
"""
import html
import re
import sys

# The terminal's 16 colours in their ANSI order (black, red, green, yellow,
# blue, magenta, cyan, white, then the bright ones), in the shades of the
# PC text screen.
PALETTE = [
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
]
DEFAULT_FG, DEFAULT_BG = 7, 0
CELL_W, CELL_H = 9, 18
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def apply_sgr(params, fg, bg):
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            fg, bg = DEFAULT_FG, DEFAULT_BG
        elif 30 <= c <= 37:
            fg = c - 30
        elif 90 <= c <= 97:
            fg = c - 90 + 8
        elif 40 <= c <= 47:
            bg = c - 40
        elif 100 <= c <= 107:
            bg = c - 100 + 8
        elif c == 39:
            fg = DEFAULT_FG
        elif c == 49:
            bg = DEFAULT_BG
        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            value = codes[i + 2] if codes[i + 2] < 16 else DEFAULT_FG
            if c == 38:
                fg = value
            else:
                bg = value
            i += 2
        i += 1
    return fg, bg


def parse(text, columns, rows):
    grid = [[(" ", DEFAULT_FG, DEFAULT_BG) for _ in range(columns)] for _ in range(rows)]
    fg, bg = DEFAULT_FG, DEFAULT_BG
    for y, line in enumerate(text.split("\n")[:rows]):
        x = 0
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                fg, bg = apply_sgr(m.group(1), fg, bg)
                pos = m.end()
                continue
            if x < columns:
                grid[y][x] = (line[pos], fg, bg)
            x += 1
            pos += 1
        # tmux leaves out the blank end of a line: it has the colours in force.
        for rest in range(x, columns):
            grid[y][rest] = (" ", fg, bg)
    return grid


def main():
    columns, rows = 80, 25
    grid = parse(sys.stdin.read(), columns, rows)
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{columns * CELL_W}" height="{rows * CELL_H}" '
        f'font-family="DejaVu Sans Mono, Menlo, Consolas, monospace" font-size="15">'
    ]
    for y, row in enumerate(grid):
        for x, (_, _, bg) in enumerate(row):
            out.append(f'<rect x="{x * CELL_W}" y="{y * CELL_H}" width="{CELL_W}" height="{CELL_H}" '
                       f'fill="{PALETTE[bg]}"/>')
    for y, row in enumerate(grid):
        for x, (ch, fg, _) in enumerate(row):
            if ch != " ":
                out.append(f'<text x="{x * CELL_W}" y="{y * CELL_H + 14}" fill="{PALETTE[fg]}" '
                           f'textLength="{CELL_W}">{html.escape(ch)}</text>')
    out.append("</svg>")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
