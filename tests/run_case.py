#!/usr/bin/env python3
"""Runs one end-to-end case of qondel and compares its results byte for byte.

The case format is described in golden.py beside this file.

usage: run_case.py QONDEL CASE_DIR [--accept]
With --accept the case's stdout, status and stderr files are rewritten from
what the binary did, for review before committing.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != '--accept'):
        sys.exit(__doc__)
    qondel, case = sys.argv[1], golden.Case(sys.argv[2])
    command = [os.fsencode(os.path.abspath(qondel))] + case.args
    # In the case's folder, so that an argument can name a file of the case.
    cwd = case.folder
    if len(sys.argv) == 4:
        made = {}
        case.accept(*golden.run(command, case, dict(case.env), cwd=cwd,
                                made=made), made=made)
        print('accepted', case.folder)
        return
    report = golden.Report()
    report.result(case.folder,
                  golden.check(command, case, dict(case.env), cwd=cwd))
    sys.exit(1 if report.failed else 0)


if __name__ == '__main__':
    main()
