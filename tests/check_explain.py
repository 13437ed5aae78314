#!/usr/bin/env python3
"""For every golden case of qondel, the rows that `qondel-check --explain`
marks '+' are byte for byte the pieces that qondel writes.

usage: check_explain.py QONDEL QONDEL_CHECK CASES_DIR

Each case whose template is on standard input runs twice with the case's
names and environment: qondel, and the checker with --explain.  The rows
must hold the whole template in input order (CRs dropped, nothing after a
Ctrl-Z), each with its line number; the '+' rows, with the line end of
their piece, must join up to qondel's output with CR LF read as LF.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402

HANG_TIMEOUT = 60  # seconds; only to catch a hang
ROW = re.compile(rb'^ *(\d+) ([-+=]) ')


def run(binary, args, case):
    with open(os.path.join(case.folder, 'input'), 'rb') as stdin:
        return subprocess.run([os.fsencode(binary)] + args, stdin=stdin,
                              capture_output=True, env=dict(case.env),
                              timeout=HANG_TIMEOUT)


def check(qondel, checker, case):
    wrote = run(qondel, case.args, case).stdout.replace(b'\r\n', b'\n')
    listing = run(checker, [b'--explain', b'--'] + case.args, case).stdout
    text = case.input.split(b'\x1a')[0].replace(b'\r', b'')
    rows = []
    for line in listing.split(b'\n')[:-1]:
        m = ROW.match(line)
        if m is None:
            return 'not a row: %r' % line[:80]
        rows.append((int(m.group(1)), m.group(2), line[m.end():]))
    whole, kept, number = b'', b'', 1
    for i, (n, mark, body) in enumerate(rows):
        if n != number:
            return 'row %d: line %d, want %d' % (i + 1, n, number)
        # A piece ends its line unless the next row goes on with the same
        # line, or it is the last piece of a template without a final LF.
        last = i + 1 == len(rows)
        ends = (rows[i + 1][0] != n) if not last else text.endswith(b'\n')
        piece = body + (b'\n' if ends else b'')
        whole += piece
        if mark == b'+':
            kept += piece
        if ends:
            number += 1
    if whole != text:
        return 'the rows are not the template'
    if kept != wrote:
        return "the '+' rows are not what qondel wrote"
    return None


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    qondel, checker, folder = sys.argv[1:]
    failed = 0
    for name in sorted(os.listdir(folder)):
        if not os.path.isdir(os.path.join(folder, name)):
            continue
        case = golden.Case(os.path.join(folder, name))
        if case.stdin_is:
            continue
        problem = check(qondel, checker, case)
        if problem:
            print('FAIL %s: %s' % (name, problem))
            failed += 1
        else:
            print('ok', name)
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
