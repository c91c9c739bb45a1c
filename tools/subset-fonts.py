#!/usr/bin/python3
"""Cuts the editor's embedded fonts down to the characters its texts use.

Reads every text of editor/EditorTexts.h and writes to resources/fonts/:
  SibrelSans.ttf     a Latin sans (DejaVu Sans Condensed) for English and the texts that are the
                     same in every language: printable ASCII, the English texts, a few symbols;
  SibrelSansCJK.otf  a CJK sans (Noto Sans CJK SC) for Chinese and Japanese: every character of
                     every text in all three languages, printable ASCII and the same symbols;
and the licence texts of both. Run it again after changing a text; the editor's glyph test fails
while a text has a character that the fonts lack.

Needs Debian's python3-fonttools, fonts-dejavu-extra and fonts-noto-cjk (only to run this script;
building uses the committed results). Usage: tools/subset-fonts.py [--check]
  --check  only report whether the committed fonts cover the texts.
"""

import argparse
import re
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

ROOT = Path(__file__).resolve().parent.parent
TEXTS = ROOT / "editor" / "EditorTexts.h"
OUT = ROOT / "resources" / "fonts"

LATIN_SOURCE = Path("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf")
CJK_SOURCE = Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
CJK_FACE = "Noto Sans CJK SC"  # Simplified Chinese shapes, as a Chinese system face would draw
NOTO_COPYRIGHT = Path("/usr/share/doc/fonts-noto-cjk/copyright")

LATIN_NAME = "Sibrel Sans"
CJK_NAME = "Sibrel Sans CJK"

# Characters that value texts, units and typed or pasted input need besides the texts themselves.
SYMBOLS = "\u2212\u2013\u2014\u2265\u2264\u00b5\u00d7\u2026\u00b0\u00b1\u00b7\u2018\u2019\u201c\u201d\u00a0"
ASCII = "".join(chr(c) for c in range(0x20, 0x7F))

# Tables JUCE's FreeType typeface never reads: it lays text out glyph by glyph from cmap, the
# outlines, hmtx and the legacy kern table, without shaping or vertical metrics.
UNUSED_TABLES = ["GSUB", "GPOS", "GDEF", "BASE", "VORG", "vhea", "vmtx", "MATH", "FFTM", "gasp", "DSIG", "JSTF"]

LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'"}


def unescape(body):
    return re.sub(r"\\(.)", lambda m: ESCAPES[m.group(1)], body)


def read_texts(path):
    """The (english, chinese, japanese) triples of the header: brace groups of three strings,
    where adjacent literals join as the compiler joins them."""
    source = re.sub(r"//[^\n]*|/\*.*?\*/", "", path.read_text(encoding="utf-8"), flags=re.S)
    tokens = []
    for match in re.finditer(r'"(?:[^"\\]|\\.)*"|[{},]', source):
        token = match.group(0)
        if token.startswith('"'):
            text = unescape(LITERAL.fullmatch(token).group(1))
            if tokens and isinstance(tokens[-1], list):
                tokens[-1][0] += text
            else:
                tokens.append([text])
        else:
            tokens.append(token)

    triples = []
    for i, token in enumerate(tokens):
        if token != "{":
            continue
        group = tokens[i + 1 : i + 7]
        strings = [t[0] for t in group if isinstance(t, list)]
        shape = ["s" if isinstance(t, list) else t for t in group]
        if shape[:5] == ["s", ",", "s", ",", "s"] and shape[5] in (",", "}"):
            triples.append(tuple(strings[:3]))
    if not triples:
        sys.exit(f"no texts found in {path}")
    return triples


def printable(text):
    return {c for c in text if c >= " "}


def load_cjk_source():
    for font in TTCollection(str(CJK_SOURCE)).fonts:
        if font["name"].getDebugName(1) == CJK_FACE:
            return font
    sys.exit(f"{CJK_FACE} is not in {CJK_SOURCE}")


def missing(font, characters):
    cmap = font.getBestCmap()
    return sorted(c for c in characters if ord(c) not in cmap)


def rename(font, family):
    """A cut-down font is a modified version: it gets a name of its own."""
    names = font["name"]
    keep = {0, 1, 2, 3, 4, 5, 6, 13, 14}
    names.names = [n for n in names.names if n.nameID in keep]
    postscript = family.replace(" ", "") + "-Regular"
    for record in list(names.names):
        value = {1: family, 2: "Regular", 3: postscript, 4: family, 6: postscript}.get(record.nameID)
        if value is not None:
            names.setName(value, record.nameID, record.platformID, record.platEncID, record.langID)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        top.FullName = family
        top.FamilyName = family


def cut(font, characters, family, destination):
    options = subset.Options()
    options.drop_tables += UNUSED_TABLES
    options.layout_features = []
    options.hinting = False
    options.legacy_kern = True  # JUCE kerns from the legacy table only
    options.notdef_outline = True  # a character that slipped through shows as a box, not as nothing
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.glyph_names = False
    options.desubroutinize = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in characters])
    subsetter.subset(font)
    rename(font, family)
    font.save(str(destination))
    return destination.stat().st_size


def write_licences(latin, cjk):
    latin_notice = latin["name"].getDebugName(13)
    (OUT / "SibrelSans-LICENSE.txt").write_text(
        f"{LATIN_NAME} (SibrelSans.ttf) is DejaVu Sans Condensed {latin['name'].getDebugName(5)},\n"
        "cut down to the characters of the editor's texts and renamed.\n\n" + latin_notice.strip() + "\n",
        encoding="utf-8",
    )
    text = NOTO_COPYRIGHT.read_text(encoding="utf-8")
    block = re.search(r"^License: SIL-1\.1\n((?: .*\n)+)", text, flags=re.M).group(1)
    ofl = "\n".join("" if line.strip() == "." else line[1:] for line in block.splitlines())
    (OUT / "SibrelSansCJK-LICENSE.txt").write_text(
        f"{CJK_NAME} (SibrelSansCJK.otf) is {CJK_FACE} {cjk['name'].getDebugName(5).split(';')[0]},\n"
        "cut down to the characters of the editor's texts and renamed.\n\n"
        f"{cjk['name'].getDebugName(0)}\n\n{ofl.strip()}\n",
        encoding="utf-8",
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    triples = read_texts(TEXTS)
    english = set().union(*(printable(t[0]) for t in triples))
    everything = set().union(*(printable(s) for t in triples for s in t))
    latin_chars = set(ASCII) | set(SYMBOLS) | english
    cjk_chars = set(ASCII) | set(SYMBOLS) | everything

    if args.check:
        gaps = missing(TTFont(str(OUT / "SibrelSans.ttf")), latin_chars)
        gaps += missing(TTFont(str(OUT / "SibrelSansCJK.otf")), cjk_chars)
        print("fonts cover the texts" if not gaps else f"missing: {''.join(gaps)}")
        return 1 if gaps else 0

    latin, cjk = TTFont(str(LATIN_SOURCE)), load_cjk_source()
    for font, chars, name in ((latin, latin_chars, LATIN_SOURCE.name), (cjk, cjk_chars, CJK_FACE)):
        gaps = missing(font, chars)
        if gaps:
            sys.exit(f"{name} lacks {' '.join(f'U+{ord(c):04X}' for c in gaps)}")

    OUT.mkdir(parents=True, exist_ok=True)
    write_licences(latin, cjk)
    latin_size = cut(latin, latin_chars, LATIN_NAME, OUT / "SibrelSans.ttf")
    cjk_size = cut(cjk, cjk_chars, CJK_NAME, OUT / "SibrelSansCJK.otf")
    print(f"{len(triples)} texts; SibrelSans.ttf {len(latin_chars)} characters, {latin_size} bytes; "
          f"SibrelSansCJK.otf {len(cjk_chars)} characters, {cjk_size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
