#!/usr/bin/env python3
"""Makes src/platform/font8x8.cpp, the 8 x 8 default font in code page 437 order.

The glyphs come from two public-domain VGA 8 x 8 console fonts of Debian's
console-setup-linux package, kept as copies in assets/fonts/:

- Uni2-VGA8.psf.gz gives most glyphs;
- FullGreek-VGA8.psf.gz, drawn in the same style, gives those that Uni2 only
  approximates by sharing one glyph between several code points (its box
  drawing characters and the arrows at 24, 25, 30 and 31).

Both fonts are indexed by Unicode, so each code page 437 code is looked up by
its Unicode character. A few characters are in neither font, and both fonts
get most of the Greek letters and signs at 224 to 254 wrong; those glyphs are
drawn here (HAND_DRAWN). Run from anywhere:

    python3 tools/fonts/make_font8x8.py
"""

import gzip
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parents[2]
FONTS = ROOT / "assets" / "fonts"
OUTPUT = ROOT / "src" / "platform" / "font8x8.cpp"

# The glyphs of code page 437's control codes, then the upper half.
CONTROL_GLYPHS = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# Characters a font may show under another code point's glyph.
ALIASES = {"►": "▶", "◄": "◀"}

# Glyphs of our own, rows top to bottom, most significant bit leftmost: the
# characters neither font has, and most of the Greek letters and signs at 224 to
# 254, where both fonts show other characters' glyphs (their pi is the
# identity sign, their sigma a box corner) or a thin one-pixel style.
HAND_DRAWN = {
    "₧": [0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7],
    "α": [0x00, 0x00, 0x76, 0xDC, 0xC8, 0xDC, 0x76, 0x00],
    "Γ": [0xFE, 0xC6, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00],
    "π": [0x00, 0xFE, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x00],
    "Σ": [0xFE, 0xC6, 0x60, 0x30, 0x60, 0xC6, 0xFE, 0x00],
    "σ": [0x00, 0x00, 0x7E, 0xD8, 0xD8, 0xD8, 0x70, 0x00],
    "τ": [0x00, 0x76, 0xDC, 0x18, 0x18, 0x18, 0x18, 0x00],
    "Φ": [0x7E, 0x18, 0x3C, 0x66, 0x66, 0x3C, 0x18, 0x7E],
    "Θ": [0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0x6C, 0x38, 0x00],
    "Ω": [0x38, 0x6C, 0xC6, 0xC6, 0x6C, 0x6C, 0xEE, 0x00],
    "δ": [0x1E, 0x30, 0x18, 0x7C, 0xCC, 0xCC, 0x78, 0x00],
    "∞": [0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00],
    "φ": [0x06, 0x0C, 0x7E, 0xDB, 0xDB, 0x7E, 0x60, 0xC0],
    "ε": [0x38, 0x60, 0xC0, 0xF8, 0xC0, 0x60, 0x38, 0x00],
    "∩": [0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x00],
    "≡": [0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0x00],
    "⌠": [0x0E, 0x1B, 0x1B, 0x18, 0x18, 0x18, 0x18, 0x18],
    "⌡": [0x18, 0x18, 0x18, 0x18, 0x18, 0xD8, 0xD8, 0x70],
    "∙": [0x00, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x00],
    "√": [0x0F, 0x0C, 0x0C, 0x0C, 0xEC, 0x6C, 0x3C, 0x1C],
    "ⁿ": [0xD8, 0x6C, 0x6C, 0x6C, 0x6C, 0x00, 0x00, 0x00],
}
MIRRORED = {"⌐": "¬"}  # the reversed not sign is the not sign mirrored


def code_page_437():
    chars = []
    for code in range(256):
        if code < 32:
            chars.append(CONTROL_GLYPHS[code])
        elif code == 127:
            chars.append("⌂")
        else:
            chars.append(bytes([code]).decode("cp437"))
    return chars


def load_psf1(path):
    """The glyphs (8 bytes each) and a map from Unicode character to glyph index."""
    data = gzip.open(path).read()
    assert data[:2] == b"\x36\x04", f"{path}: not a PSF1 font"
    mode, height = data[2], data[3]
    assert height == 8 and mode & 2, f"{path}: not an 8 x 8 font with a Unicode table"
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * 8 : 12 + i * 8] for i in range(count)]
    table, pos = {}, 4 + count * 8
    for index in range(count):
        in_sequence = False  # after 0xFFFE come combining sequences, not single characters
        while True:
            (unit,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if unit == 0xFFFF:
                break
            if unit == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                table.setdefault(chr(unit), index)
    return glyphs, table


def distinct_glyph(font, char, chars):
    """The font's glyph for char, unless the font shows another code there too."""
    glyphs, table = font
    index = table.get(ALIASES.get(char, char))
    if index is None:
        return None
    if any(other != char and table.get(other) == index for other in chars):
        return None
    return glyphs[index]


def font_glyph(fonts, char, chars):
    glyph = next((g for f in fonts if (g := distinct_glyph(f, char, chars))), None)
    assert glyph is not None, f"no glyph for {char}"
    return glyph


def mirror(row):
    return int(f"{row:08b}"[::-1], 2)


def build_table():
    chars = code_page_437()
    fonts = [load_psf1(FONTS / "Uni2-VGA8.psf.gz"), load_psf1(FONTS / "FullGreek-VGA8.psf.gz")]
    table = []
    for code, char in enumerate(chars):
        if code in (0, 32, 255):  # blank cells
            table.append(bytes(8))
        elif char in HAND_DRAWN:
            table.append(bytes(HAND_DRAWN[char]))
        elif char in MIRRORED:
            table.append(bytes(mirror(r) for r in font_glyph(fonts, MIRRORED[char], chars)))
        else:
            table.append(font_glyph(fonts, char, chars))
    return chars, table


def main():
    chars, table = build_table()
    lines = [
        "// Generated by tools/fonts/make_font8x8.py; do not edit.",
        "// The 8 x 8 default font in code page 437 order, from the public-domain VGA 8 x 8",
        "// console fonts Uni2-VGA8 and FullGreek-VGA8 of Debian's console-setup-linux (copies",
        "// in assets/fonts/), with a few glyphs of our own where those fonts have none.",
        "",
        '#include "platform/graph_fonts.h"',
        "",
        "// clang-format off",
        "// Rows top to bottom, most significant bit leftmost.",
        "const uint8_t Font8x8[256][8] = {",
    ]
    for code, glyph in enumerate(table):
        name = f"U+{ord(chars[code]):04X}"
        rows = ", ".join(f"0x{b:02X}" for b in glyph)
        lines.append(f"    {{{rows}}},  // {code:3d} {name}")
    lines.append("};")
    OUTPUT.write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
