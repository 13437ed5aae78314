#!/usr/bin/env python3
"""Rewrites the example commands of a manual page from POSIX shell syntax
into that of the Windows or DOS command interpreter, for the plain-text
manuals of those packages:

    OS=DOS qondel-check -f makefile.tpl      set OS=DOS
                                             qondel-check -f makefile.tpl
    $ echo $?                                C:\\> echo %ERRORLEVEL%

Only the lines of example blocks (.EX/.EE, .nf/.fi) that run one of our
programs with variables set before it, and the shell's way to show the
exit status, are touched; the templates shown in examples are left alone.

usage: python3 scripts/man_cmd_syntax.py windows|dos < PAGE > PAGE
"""
import re
import sys

# The word that sets a variable: cmd.exe's 'set'; on DOS 'SET', which is
# what users see in their AUTOEXEC.BAT.
SET_WORD = {"windows": "set", "dos": "SET"}

# NAME=VALUE, the value a plain word or one quoted with ' or ".
ASSIGNMENT = r"""([A-Za-z_][A-Za-z0-9_]*)=('[^']*'|"[^"]*"|[^\s'"]*)\s+"""
COMMAND = re.compile(r"^(\$ )?((?:" + ASSIGNMENT + r")+)(qondel(?:\\?-(?:check|reduce))?\b.*)$")
EXIT_STATUS = re.compile(r"^(\$ )?echo \$\?$")
PROMPT = "C:\\e> "


def rewrite(line, set_word):
    """The lines that stand for LINE in the command interpreter's syntax."""
    m = EXIT_STATUS.match(line)
    if m:
        return [(PROMPT if m.group(1) else "") + "echo %ERRORLEVEL%"]
    m = COMMAND.match(line)
    if not m:
        return [line]
    prompt = PROMPT if m.group(1) else ""
    lines = []
    for name, value in re.findall(ASSIGNMENT, m.group(2)):
        if value[:1] in "'\"":
            value = value[1:-1]
        lines.append(f"{prompt}{set_word} {name}={value}")
    lines.append(prompt + m.group(5))
    return lines


def convert(page, system):
    set_word = SET_WORD[system]
    out = []
    in_example = False
    for line in page.split("\n"):
        request = line.split()[0] if line.startswith(".") and line.split() else ""
        if request in (".EX", ".nf"):
            in_example = True
        elif request in (".EE", ".fi"):
            in_example = False
        elif in_example:
            out.extend(rewrite(line, set_word))
            continue
        out.append(line)
    return "\n".join(out)


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in SET_WORD:
        print(__doc__.split("\n\n")[-1].strip(), file=sys.stderr)
        return 2
    sys.stdout.write(convert(sys.stdin.read(), sys.argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
