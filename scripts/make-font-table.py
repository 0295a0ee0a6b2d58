#!/usr/bin/env python3
"""Writes resources/config.ini from the font list scripts/font-table.txt.

The list names, per line, the PDF font names that one face stands in for:

    TimesNewRomanPSMT "Times New Roman" = Times New Roman
    CMBX{5,10,12} = Latin Modern Roman,Bold

and this script expands the braces, checks the names and writes the
[FontNameMapping] table that the converter reads from config.ini beside the
executable. With --check it only tells whether config.ini is up to date.
"""
import argparse
import pathlib
import re
import shlex
import sys

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE / "font-table.txt"
TARGET = HERE.parent / "resources" / "config.ini"

# The longest name and face the converter keeps (a 32-byte buffer).
LONGEST = 31
DEFAULT_FACE = "Arial"
BRACES = re.compile(r"\{([^{}]*)\}")
STYLE_SUFFIXES = (",Bold", ",Italic", ",BoldItalic")


class ListError(Exception):
    pass


def expand(name):
    """CMR{5,10} gives CMR5 and CMR10; several braces multiply."""
    match = BRACES.search(name)
    if not match:
        return [name]
    names = []
    for piece in match.group(1).split(","):
        names.extend(expand(name[: match.start()] + piece.strip() + name[match.end():]))
    return names


def face_without_style(face):
    for suffix in STYLE_SUFFIXES:
        if face.endswith(suffix):
            return face[: -len(suffix)]
    return face


def read_groups(text):
    """The list as (group title, [(pdf name, face)]) in the order written."""
    groups = []
    seen = {}
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            groups.append((line[1:-1].strip(), []))
            continue
        if "=" not in line or not groups:
            raise ListError(f"line {number}: expected NAMES = Face under a [group] line")
        names_text, face = (part.strip() for part in line.rsplit("=", 1))
        if not face or len(face.encode()) > LONGEST or "," in face_without_style(face):
            raise ListError(f"line {number}: face {face!r} is empty, longer than {LONGEST} bytes or has a comma")
        names = [expanded for name in shlex.split(names_text) for expanded in expand(name)]
        if not names:
            raise ListError(f"line {number}: no PDF font name")
        for name in names:
            if len(name.encode()) > LONGEST:
                raise ListError(f"line {number}: {name!r} is longer than {LONGEST} bytes")
            if name in seen:
                raise ListError(f"line {number}: {name!r} is listed already on line {seen[name]}")
            seen[name] = number
            groups[-1][1].append((name, face))
    return groups


def config_ini(groups):
    count = sum(len(entries) for _, entries in groups)
    lines = [
        "; Written by scripts/make-font-table.py from scripts/font-table.txt; edit the list, not this file.",
        ";",
        "; [FontNameMapping]: the face that text in a PDF font is shown in. The converter looks a PDF font",
        "; name up after cutting its subset prefix and style suffix (\"ABCDEF+Arial-BoldMT\" as \"Arial\", bold);",
        "; the first entry with the whole, case-exact name wins. A face ending in \",Bold\", \",Italic\" or",
        "; \",BoldItalic\" shows the text bold or italic too. Names that are in no entry keep their family",
        "; name when such a family is installed, else they get DefaultFontName.",
        "; To add a mapping, raise FontCount by one and add PdfFontName<FontCount> and OsFontName<FontCount>.",
        "",
        "[FontNameMapping]",
        f"FontCount={count}",
        f"DefaultFontName={DEFAULT_FACE}",
    ]
    index = 0
    for title, entries in groups:
        lines.append(f"; {title}")
        for name, face in entries:
            index += 1
            lines.append(f"PdfFontName{index}={name}")
            lines.append(f"OsFontName{index}={face}")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="only check that config.ini matches the list")
    parser.add_argument("--source", type=pathlib.Path, default=SOURCE)
    parser.add_argument("--target", type=pathlib.Path, default=TARGET)
    arguments = parser.parse_args()
    try:
        text = config_ini(read_groups(arguments.source.read_text(encoding="utf-8")))
    except ListError as error:
        print(f"{arguments.source}: {error}", file=sys.stderr)
        return 1
    if arguments.check:
        current = arguments.target.read_text(encoding="utf-8") if arguments.target.exists() else ""
        if current != text:
            print(f"{arguments.target} is out of date; run {pathlib.Path(__file__).name}", file=sys.stderr)
            return 1
        return 0
    arguments.target.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
