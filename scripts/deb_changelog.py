#!/usr/bin/env python3
"""Writes CHANGELOG.md as a Debian changelog, for the package's changelog.gz.

usage: deb_changelog.py CHANGELOG.md PACKAGE 'MAINTAINER <ADDRESS>' > changelog

Every section headed '## VERSION (YYYY-MM-DD)' becomes one entry, newest
first as in the file. Each paragraph and list item of the section becomes
one '*' item (a list item after a paragraph that ends in ':' one '-'
sub-item of it), with the Markdown marks taken out and the text wrapped to
the width Debian changelogs use.
"""
import datetime
import re
import sys
import textwrap

# Debian changelog lines stay within 80 columns; items are wrapped shorter.
WIDTH = 76
HEADING = re.compile(r"^## (\S+) \((\d{4})-(\d\d)-(\d\d)\)\s*$")


def plain(text):
    text = re.sub(r"\*\*(.*?)\*\*", r"\1", text)
    return text.replace("`", "")


def items(lines):
    """The paragraphs and list items of a section, each one string with its
    depth: list items that follow a paragraph ending in ':' belong to it."""
    found, current, current_is_item, lead_in = [], [], False, False
    for line in lines + [""]:
        stripped = line.strip()
        starts_item = stripped.startswith("- ")
        if not stripped or starts_item:
            if current:
                text = " ".join(current)
                found.append((1 if current_is_item and lead_in else 0,
                              plain(text)))
                if not current_is_item:
                    lead_in = text.endswith(":")
            current = [stripped[2:]] if starts_item else []
            current_is_item = starts_item
        else:
            current.append(stripped)
    return found


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    path, package, maintainer = sys.argv[1:]
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    sections = []
    for line in lines:
        m = HEADING.match(line)
        if m:
            sections.append((m.group(1), datetime.date(*map(int, m.groups()[1:])), []))
        elif sections:
            sections[-1][2].append(line)
    if not sections:
        sys.exit("%s: no '## VERSION (YYYY-MM-DD)' section" % path)
    out = []
    for version, date, body in sections:
        if out:
            out.append("")
        out.append("%s (%s) unstable; urgency=medium" % (package, version))
        out.append("")
        for depth, item in items(body):
            lead = "  " * (depth + 1)
            out.extend(textwrap.wrap(item, WIDTH,
                                     initial_indent=lead + "-*"[depth == 0] + " ",
                                     subsequent_indent=lead + "  ",
                                     break_on_hyphens=False))
        stamp = datetime.datetime(date.year, date.month, date.day,
                                  tzinfo=datetime.timezone.utc)
        out.append("")
        out.append(" -- %s  %s" % (maintainer,
                                   stamp.strftime("%a, %d %b %Y %H:%M:%S +0000")))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
