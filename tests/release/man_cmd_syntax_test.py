#!/usr/bin/env python3
"""scripts/man_cmd_syntax.py on small manual pages: which example lines
become command-interpreter syntax, and which stay as they are."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "scripts"))
import man_cmd_syntax  # noqa: E402

CASES = [
    # (name, system, page lines, expected lines)

    # Commands with variables set before them.
    ("one variable, Windows", "windows",
     [".EX", "OS=DOS qondel-check \\-f t.tpl RELEASE", ".EE"],
     [".EX", "set OS=DOS", "qondel-check \\-f t.tpl RELEASE", ".EE"]),
    ("one variable, DOS", "dos",
     [".nf", "OS=DOS qondel RELEASE < T.TPL > MAKEFILE", ".fi"],
     [".nf", "SET OS=DOS", "qondel RELEASE < T.TPL > MAKEFILE", ".fi"]),
    ("two variables, quoted values, escaped hyphen", "windows",
     [".EX", "OS='Windows NT' CC=\"gcc 12\" qondel\\-check A", ".EE"],
     [".EX", "set OS=Windows NT", "set CC=gcc 12", "qondel\\-check A", ".EE"]),
    ("a prompt and the exit status", "windows",
     [".EX", "$ OS=DOS qondel-check -f t.tpl", "$ echo $?", "1", ".EE"],
     [".EX", "C:\\e> set OS=DOS", "C:\\e> qondel-check -f t.tpl",
      "C:\\e> echo %ERRORLEVEL%", "1", ".EE"]),

    # Lines that stay.
    ("a command without variables", "windows",
     [".EX", "qondel DEBUG < makefile.tpl > Makefile", ".EE"],
     [".EX", "qondel DEBUG < makefile.tpl > Makefile", ".EE"]),
    ("a template's assignments", "dos",
     [".EX", "!ifdef DEBUG", "CFLAGS=-O2 -g", "CC=gcc qondelish", ".EE"],
     [".EX", "!ifdef DEBUG", "CFLAGS=-O2 -g", "CC=gcc qondelish", ".EE"]),
    ("another program", "windows",
     [".nf", "LC_ALL=C sort names", ".fi"],
     [".nf", "LC_ALL=C sort names", ".fi"]),
    ("outside an example block", "windows",
     [".PP", "OS=DOS qondel A", ".EX", ".EE", "OS=DOS qondel A"],
     [".PP", "OS=DOS qondel A", ".EX", ".EE", "OS=DOS qondel A"]),
]


class ManCmdSyntaxTest(unittest.TestCase):
    def test_cases(self):
        for name, system, page, expected in CASES:
            with self.subTest(name):
                got = man_cmd_syntax.convert("\n".join(page) + "\n", system)
                self.assertEqual(got, "\n".join(expected) + "\n")


if __name__ == "__main__":
    unittest.main()
