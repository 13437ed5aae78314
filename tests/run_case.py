#!/usr/bin/env python3
"""Runs one end-to-end case of qondel and compares its results byte for byte.

The case format is described in golden.py beside this file.

usage: run_case.py QONDEL CASE_DIR [--accept]
With --accept the case's stdout, status and stderr files are rewritten from
what the binary did, for review before committing.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402

HANG_TIMEOUT = 60  # seconds; only to catch a hang


def run(qondel, case):
    args = [os.fsencode(os.path.abspath(qondel))] + case.args
    env = dict(case.env)

    opened = []
    try:
        if case.stdin_is == b'null':
            stdin = open(os.devnull, 'rb')
        elif case.stdin_is == b'dir':
            stdin = os.open(case.folder, os.O_RDONLY | os.O_DIRECTORY)
        elif case.stdin_is == b'tty':
            import pty
            master, slave = pty.openpty()
            opened.append(master)
            stdin = slave
        else:
            stdin = open(os.path.join(case.folder, 'input'), 'rb')
        opened.append(stdin)
        stdout = open('/dev/full', 'wb') if case.stdout_is == b'full' else subprocess.PIPE
        if stdout is not subprocess.PIPE:
            opened.append(stdout)
        # In the case's folder, so that an argument can name its input.
        proc = subprocess.run(args, stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, env=env,
                              cwd=case.folder, timeout=HANG_TIMEOUT)
    finally:
        golden.close_all(opened)
    return proc.stdout or b'', proc.returncode, proc.stderr


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != '--accept'):
        sys.exit(__doc__)
    qondel, case = sys.argv[1], golden.Case(sys.argv[2])
    out, status, err = run(qondel, case)
    if len(sys.argv) == 4:
        with open(os.path.join(case.folder, 'stdout'), 'wb') as f:
            f.write(out)
        for name, value, default in (('status', b'%d\n' % status, b'0\n'),
                                     ('stderr', err, b'')):
            path = os.path.join(case.folder, name)
            if value == default:
                if os.path.exists(path):
                    os.remove(path)
            else:
                with open(path, 'wb') as f:
                    f.write(value)
        print('accepted', case.folder)
        return
    failures = golden.differences(case, out, status, err)
    if failures:
        print('FAIL %s\n%s' % (case.folder, '\n'.join(failures)))
        sys.exit(1)
    print('ok', case.folder)


if __name__ == '__main__':
    main()
