#!/usr/bin/env python3
"""Runs one end-to-end case of qondel and compares its results byte for byte.

A case is a folder of plain files:
  input      the template, given on standard input
  args       optional: the arguments, one per line, exact bytes
  env        optional: the environment, NAME=VALUE per line; nothing else is set
  stdout     the exact bytes expected on standard output
  status     optional: the expected exit status (default 0)
  stderr     optional: the exact bytes expected on standard error (default: none)
  stdin-is   optional: 'null' (the null device), 'dir' (a directory) or 'tty'
             (a terminal) on standard input instead of the template
  stdout-is  optional: 'full' (a device that is always full) as standard output

usage: run_case.py QONDEL CASE_DIR [--accept]
With --accept the case's stdout, status and stderr files are rewritten from
what the binary did, for review before committing.
"""
import os
import subprocess
import sys

HANG_TIMEOUT = 60  # seconds; only to catch a hang


def read_optional(case, name, default=None):
    path = os.path.join(case, name)
    if not os.path.exists(path):
        return default
    with open(path, 'rb') as f:
        return f.read()


def lines_of(data):
    if data is None:
        return []
    if data.endswith(b'\n'):
        data = data[:-1]
    return data.split(b'\n')


def run(qondel, case):
    args = [os.fsencode(qondel)] + lines_of(read_optional(case, 'args'))
    env = {}
    for line in lines_of(read_optional(case, 'env')):
        name, _, value = line.partition(b'=')
        env[name] = value
    stdin_is = (read_optional(case, 'stdin-is', b'') or b'').strip()
    stdout_is = (read_optional(case, 'stdout-is', b'') or b'').strip()

    opened = []
    try:
        if stdin_is == b'null':
            stdin = open(os.devnull, 'rb')
        elif stdin_is == b'dir':
            stdin = os.open(case, os.O_RDONLY | os.O_DIRECTORY)
        elif stdin_is == b'tty':
            import pty
            master, slave = pty.openpty()
            opened.append(master)
            stdin = slave
        else:
            stdin = open(os.path.join(case, 'input'), 'rb')
        opened.append(stdin)
        stdout = open('/dev/full', 'wb') if stdout_is == b'full' else subprocess.PIPE
        if stdout is not subprocess.PIPE:
            opened.append(stdout)
        proc = subprocess.run(args, stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, env=env,
                              timeout=HANG_TIMEOUT)
    finally:
        for f in opened:
            if isinstance(f, int):
                os.close(f)
            else:
                f.close()
    return proc.stdout or b'', proc.returncode, proc.stderr


def show(data):
    return repr(data if len(data) <= 400 else data[:400] + b'...')


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != '--accept'):
        sys.exit(__doc__)
    qondel, case = sys.argv[1], sys.argv[2]
    out, status, err = run(qondel, case)
    if len(sys.argv) == 4:
        with open(os.path.join(case, 'stdout'), 'wb') as f:
            f.write(out)
        for name, value, default in (('status', b'%d\n' % status, b'0\n'),
                                     ('stderr', err, b'')):
            path = os.path.join(case, name)
            if value == default:
                if os.path.exists(path):
                    os.remove(path)
            else:
                with open(path, 'wb') as f:
                    f.write(value)
        print('accepted', case)
        return
    want_out = read_optional(case, 'stdout', b'')
    want_status = int(read_optional(case, 'status', b'0'))
    want_err = read_optional(case, 'stderr', b'')
    failures = []
    if out != want_out:
        failures.append('stdout differs:\n  want %s\n  got  %s' % (show(want_out), show(out)))
    if status != want_status:
        failures.append('status: want %d, got %d' % (want_status, status))
    if err != want_err:
        failures.append('stderr differs:\n  want %s\n  got  %s' % (show(want_err), show(err)))
    if failures:
        print('FAIL %s\n%s' % (case, '\n'.join(failures)))
        sys.exit(1)
    print('ok', case)


if __name__ == '__main__':
    main()
