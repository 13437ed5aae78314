#!/usr/bin/env python3
"""qondel-reduce -m as a make rule meets it: an unchanged template is not
touched (same inode, same modification time); a changed one is replaced
whole by a new file, with -M keeping the old one; a folder that cannot be
written, a temporary file that cannot be made or written, are errors, and
the template stays as it was.  A top-level block past what is held in
memory is reduced all the same, through temporary files.

usage: reduce_in_place.py QONDEL_REDUCE
"""
import errno
import os
import resource
import signal
import subprocess
import sys
import tempfile

TEMPLATE = b'!ifdef TURBO\nCC = tcc\n!else\nCC = gcc\n!endif\n'
REDUCED = b'CC = gcc\n'
# What qondel-reduce holds in memory of a block before a temporary file.
HOLD = 4 << 20
# A file-size limit far below it, and below the reductions written.
SMALL = 100_000


def run(args, env=None, preexec_fn=None):
    return subprocess.run([sys.argv[1]] + args, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60, env=env,
                          preexec_fn=preexec_fn)


def files_up_to(limit):
    """A preexec_fn: no file written grows past `limit` bytes; a write past
    it fails (EFBIG) instead of ending the process."""
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limited


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failures = []

    def expect(what, ok):
        print(('ok    ' if ok else 'FAIL  ') + what)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as place:
        path = os.path.join(place, 'makefile.tpl')
        with open(path, 'wb') as f:
            f.write(TEMPLATE)
        # An old time, so that any rewrite would show.
        os.utime(path, ns=(1_000_000_000_000_000_000, 1_000_000_000_000_000_000))
        before = os.stat(path)

        r = run(['-m', '-D', 'OTHER', path])
        after = os.stat(path)
        expect('unchanged: status 0', r.returncode == 0)
        expect('unchanged: same inode', after.st_ino == before.st_ino)
        expect('unchanged: same time', after.st_mtime_ns == before.st_mtime_ns)
        expect('unchanged: no backup', not os.path.exists(path + '.bak'))
        r = run(['-m', '-M', '.bak', '-D', 'OTHER', path])
        expect('unchanged with -M: no backup either',
               r.returncode == 0 and not os.path.exists(path + '.bak'))

        os.chmod(path, 0o640)
        r = run(['-U', 'TURBO', '--backup=.bak', path])
        after = os.stat(path)
        with open(path, 'rb') as f:
            expect('changed: status 1 and the reduced text',
                   r.returncode == 1 and f.read() == REDUCED)
        expect('changed: a new file put in its place',
               after.st_ino != before.st_ino)
        expect('changed: its permissions kept',
               after.st_mode & 0o777 == 0o640)
        with open(path + '.bak', 'rb') as f:
            expect('changed: -M keeps the old one', f.read() == TEMPLATE)
        expect('changed: no file left over',
               sorted(os.listdir(place)) == ['makefile.tpl', 'makefile.tpl.bak'])

        if os.geteuid() != 0:  # root writes anywhere
            locked = os.path.join(place, 'locked')
            os.mkdir(locked)
            other = os.path.join(locked, 'makefile.tpl')
            with open(other, 'wb') as f:
                f.write(TEMPLATE)
            os.chmod(locked, 0o555)
            r = run(['-m', '-U', 'TURBO', other])
            os.chmod(locked, 0o755)
            with open(other, 'rb') as f:
                expect('unwritable folder: status 2, told, template as it was',
                       r.returncode == 2 and
                       r.stderr.startswith(b'qondel-reduce: ' + os.fsencode(other)) and
                       f.read() == TEMPLATE)

        # The reduction waits in a temporary file: where none can be made,
        # or it cannot be written, nothing is replaced and the failure told.
        told = b'qondel-reduce: temporary file: '
        path = os.path.join(place, 'temp.tpl')
        with open(path, 'wb') as f:
            f.write(TEMPLATE)
        nowhere = dict(os.environ, TMPDIR=os.path.join(place, 'none'))

        def nothing_replaced(what, commands, **how):
            """Each of `commands` run under `how` (env, preexec_fn): status
            2, the failure told, `path` as it was, no backup and no output
            file made."""
            before = os.stat(path)
            for args in commands:
                r = run(['-U', 'TURBO'] + args + [path], **how)
                after = os.stat(path)
                expect('%s, %s: status 2, told, nothing replaced'
                       % (what, args[0]),
                       r.returncode == 2 and r.stderr.startswith(told) and
                       after.st_ino == before.st_ino and
                       after.st_mtime_ns == before.st_mtime_ns and
                       not os.path.exists(path + '.bak') and
                       not os.path.exists(path + '.out'))

        in_place_and_out = (['-m'], ['-o', path + '.out'])
        nothing_replaced('no temporary file',
                         in_place_and_out + (['-M', '.bak'],), env=nowhere)
        big = TEMPLATE * 8192  # about 370 kB, reduced to about 74 kB
        with open(path, 'wb') as f:
            f.write(big)
        with open(path, 'ab') as f:
            f.write(b'OBJ = x.obj\n' * 10_000)  # reduced past 100 kB
        nothing_replaced('temporary file not written', in_place_and_out,
                         preexec_fn=files_up_to(SMALL))

        # One top-level block past the 4 MiB held in memory: it moves to
        # temporary files and is reduced as a small one is; where none can
        # be made, it is written as it stands (always safe) and the failure
        # told, and -m replaces nothing.
        count = 120_000  # about 5.4 MB
        wrapped = b'!ifndef TURBO\n' + TEMPLATE * count + b'!endif\n'
        with open(path, 'wb') as f:
            f.write(wrapped)
        r = run(['-U', 'TURBO', path])
        expect('a block past the hold: status 1, reduced',
               r.returncode == 1 and r.stdout == REDUCED * count and
               r.stderr == b'')
        r = run(['-U', 'TURBO', path], env=nowhere)
        expect('a block past the hold, no temporary file: status 2, the '
               'folder\'s own reason told, written as it stands',
               r.returncode == 2 and r.stdout == wrapped and
               r.stderr == told + os.strerror(errno.ENOENT).encode() + b'\n')
        # The same for a block's listing past the hold (131,300 inner
        # blocks): every entry listed, as kept.
        listed = os.path.join(place, 'listed.tpl')
        with open(listed, 'wb') as f:
            f.write(b'!ifdef A\n' + b'!ifdef B\n!endif\n' * 131_300 +
                    b'!endif\n')
        r = run(['--list', '-D', 'A', listed], env=nowhere)
        lines = r.stdout.splitlines()
        expect('a listing past the hold, no temporary file: status 2, told, '
               'every entry listed as kept',
               r.returncode == 2 and
               r.stderr == told + os.strerror(errno.ENOENT).encode() + b'\n' and
               len(lines) == 131_301 and
               all(b'(kept as it stands)' in line for line in lines))
        os.remove(listed)
        # A temporary file that cannot take what is held (100 kB), or takes
        # it (4 MiB) and fails on a later write: what it did not take is
        # written all the same, the block whole as it stands; -o and -m
        # replace nothing.
        hard = resource.getrlimit(resource.RLIMIT_FSIZE)[1]
        for limit in (SMALL, HOLD, HOLD + 100_000, HOLD + 1_000_000):
            if hard != resource.RLIM_INFINITY and hard < limit:
                print('skip  a file-size limit of %d bytes: the hard limit '
                      'is %d' % (limit, hard))
                continue
            r = run(['-U', 'TURBO', path], preexec_fn=files_up_to(limit))
            expect('a block past the hold, temporary files limited to %d '
                   'bytes: status 2, told, written whole as it stands' % limit,
                   r.returncode == 2 and r.stderr.startswith(told) and
                   r.stdout == wrapped)
            nothing_replaced('the same', in_place_and_out,
                             preexec_fn=files_up_to(limit))

        r = run(['-m', '-U', 'TURBO', path])
        with open(path, 'rb') as f:
            expect('a block past the hold, -m: status 1, reduced in place',
                   r.returncode == 1 and f.read() == REDUCED * count)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
