#!/usr/bin/python3
"""Writes the About panel's two logos, resources/logos/BrandLogo.svg and MakerLogo.svg.

Light artwork on a transparent ground, for the panel's dark slate. The marks are drawn here as
plain shapes; the lettering is set as outlines from Noto Sans (SIL Open Font License 1.1, Debian's
fonts-noto-core), so the documents need no font where they are drawn and use only what JUCE's SVG
parser reads (paths, rectangles, circles, groups, transforms). Run with Debian's python3-fonttools.
"""

import math
from pathlib import Path

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "resources" / "logos"
FONTS = Path("/usr/share/fonts/truetype/noto")

LIGHT = "#c1c9c9"  # the panel's text grey
GREEN = "#b4d779"  # its accent green
AMBER = "#c79b63"  # the knob scale's amber
DIM = "#849097"  # the panel's dim grey


def lettering(font_file, text, x, baseline, cap_height, tracking=0.0):
    """An SVG path of `text` set from `x` on `baseline`, scaled so capitals are `cap_height` high;
    tracking in em. Returns the path data and the x where the text ends."""
    font = TTFont(str(FONTS / font_file))
    glyph_set, cmap, metrics = font.getGlyphSet(), font.getBestCmap(), font["hmtx"]
    scale = cap_height / font["OS/2"].sCapHeight
    em = font["head"].unitsPerEm
    pen = SVGPathPen(glyph_set, ntos=lambda v: f"{v:.2f}".rstrip("0").rstrip("."))
    pen_x = 0.0
    right = 0.0
    for ch in text:
        name = cmap[ord(ch)]
        transform = (scale, 0, 0, -scale, x + pen_x * scale, baseline)
        glyph_set[name].draw(TransformPen(pen, transform))
        bounds = BoundsPen(glyph_set)
        glyph_set[name].draw(bounds)
        if bounds.bounds:
            right = x + (pen_x + bounds.bounds[2]) * scale
        pen_x += metrics[name][0] + tracking * em
    return pen.getCommands(), right


def document(width, height, body):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}">\n{body}</svg>\n'
    )


def brand():
    """A bank of band bars in a rounded frame, read as both a spectrum and a row of faders, then
    the product name."""
    bars = []
    heights = [8, 14, 20, 24, 18, 12, 16, 10]
    for i, h in enumerate(heights):
        x = 6.5 + i * 3.0
        colour = AMBER if i == 3 else GREEN
        bars.append(f'    <rect x="{x:.1f}" y="{30 - h}" width="2" height="{h}" rx="0.6" fill="{colour}"/>\n')
    mark = (
        f'  <rect x="1" y="1" width="34" height="34" rx="7" fill="none" stroke="{LIGHT}" stroke-width="2"/>\n'
        f'  <g>\n{"".join(bars)}  </g>\n'
    )
    name, right = lettering("NotoSans-Bold.ttf", "Orvanel Sibrel", 48, 27, 18.5, tracking=-0.02)
    tag, end = lettering("NotoSans-Regular.ttf", "NOISE VOCODER", right + 12, 27, 7.5, tracking=0.18)
    body = mark + f'  <path fill="{LIGHT}" d="{name}"/>\n' + f'  <path fill="{DIM}" d="{tag}"/>\n'
    return document(math.ceil(end + 1), 36, body)


def maker():
    """A ring crossed by one period of a wave, the maker's name in spaced capitals and its lab."""
    mark = (
        f'  <circle cx="17" cy="17" r="15" fill="none" stroke="{LIGHT}" stroke-width="2"/>\n'
        f'  <path fill="none" stroke="{GREEN}" stroke-width="2.2" stroke-linecap="round" '
        f'd="M5 17 C9 5 13 5 17 17 C21 29 25 29 29 17"/>\n'
        f'  <circle cx="17" cy="17" r="2.2" fill="{AMBER}"/>\n'
    )
    name, right = lettering("NotoSans-Bold.ttf", "KORVANE", 44, 25, 16, tracking=0.16)
    rule = f'  <rect x="{right + 10:.2f}" y="9" width="1.2" height="16" fill="{DIM}"/>\n'
    lab, end = lettering("NotoSans-Regular.ttf", "Audiolab", right + 21, 25, 16, tracking=0.02)
    body = mark + f'  <path fill="{LIGHT}" d="{name}"/>\n' + rule + f'  <path fill="{LIGHT}" d="{lab}"/>\n'
    return document(math.ceil(end + 1), 34, body)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for file, text in (("BrandLogo.svg", brand()), ("MakerLogo.svg", maker())):
        (OUT / file).write_text(text, encoding="utf-8")
        print(f"{file}: {len(text.encode())} bytes")


if __name__ == "__main__":
    main()
