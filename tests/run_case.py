#!/usr/bin/env python3
"""Runs one end-to-end case of qondel and compares its results byte for byte.

The case format is described in golden.py beside this file.

usage: run_case.py QONDEL CASE_DIR [--accept]
       run_case.py QONDEL --every CASES_DIR
With --accept the case's stdout, status and stderr files are rewritten from
what the binary did, for review before committing.  With --every, every
case in CASES_DIR runs, one after another in this one process (what the
test builds of qondel at other scan widths take).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402


def command(qondel, case):
    return [os.fsencode(os.path.abspath(qondel))] + case.args


def check(report, qondel, case):
    """Runs `case` against `qondel` and tells `report` how it went."""
    # In the case's folder, so that an argument can name a file of the case.
    report.result(case.folder, golden.check(command(qondel, case), case,
                                            dict(case.env), cwd=case.folder))


def main():
    if len(sys.argv) == 4 and sys.argv[2] == '--every':
        report = golden.Report()
        for case in golden.cases_in(sys.argv[3]):
            check(report, sys.argv[1], case)
        sys.exit(report.summary(sys.argv[3]))
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != '--accept'):
        sys.exit(__doc__)
    qondel, case = sys.argv[1], golden.Case(sys.argv[2])
    if len(sys.argv) == 4:
        made = {}
        case.accept(*golden.run(command(qondel, case), case, dict(case.env),
                                cwd=case.folder, made=made), made=made)
        print('accepted', case.folder)
        return
    report = golden.Report()
    check(report, qondel, case)
    sys.exit(1 if report.failed else 0)


if __name__ == '__main__':
    main()
