#!/usr/bin/env python3
"""qondel-reduce -o and -m on a template of tens of megabytes: the bytes
written are the reduction, -M keeps the old bytes, a second -m leaves the
reduced file untouched, and (unless the build carries the sanitizers, whose
own bookkeeping grows with the work) the program's peak memory stays far
below the template's size, so neither option gathers the output in memory.

usage: reduce_large.py QONDEL_REDUCE [--sanitized]
"""
import hashlib
import os
import subprocess
import sys
import tempfile

# Template bytes made: several times what a gathered output would add to
# the program's memory over the bound below.
TEMPLATE_BYTES = 48 << 20
# Peak memory allowed over that of a run on a template of a few lines: what
# is held in memory of a block (4 MB at most each of its raw bytes and its
# reduction, the rest in temporary files) and the blocks of the streams,
# with room to spare, and still far below the template's size.
GROWTH_MAX = 20 << 20


def chunk(i):
    """One stretch of the template and its reduction under -U TURBO; every
    top-level block is small, so that the reduction holds little back."""
    original = (b'!ifdef TURBO\r\nCC = tcc\r\n!else\r\nCC = gcc -DN=%d\r\n'
                b'!endif\r\n# object %d\nOBJ%d = a%d.obj b.obj\n'
                b'!ifdef TURBO BIGMEM\nLARGE = 1\n!endif\n'
                % (i, i, i, i))
    reduced = (b'CC = gcc -DN=%d\r\n# object %d\nOBJ%d = a%d.obj b.obj\n'
               b'!ifdef BIGMEM\nLARGE = 1\n!endif\n' % (i, i, i, i))
    return original, reduced


def make_template(path):
    """Writes the template a stretch at a time; the digests of it and of its
    reduction, so that this script never holds either whole."""
    made = hashlib.sha256()
    want = hashlib.sha256()
    size = 0
    i = 0
    with open(path, 'wb') as f:
        while size < TEMPLATE_BYTES:
            pieces = [chunk(i + k) for k in range(1000)]
            i += 1000
            original = b''.join(p[0] for p in pieces)
            reduced = b''.join(p[1] for p in pieces)
            f.write(original)
            made.update(original)
            want.update(reduced)
            size += len(original)
    return made.hexdigest(), want.hexdigest()


def digest(path):
    h = hashlib.sha256()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            h.update(block)
    return h.hexdigest()


def run(args):
    """Status, standard error and peak resident kilobytes of one run."""
    with tempfile.TemporaryFile() as err:
        p = subprocess.Popen([sys.argv[1]] + args, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=err)
        # The child's own peak, which Popen.wait would not tell.
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        return p.returncode, err.read(), usage.ru_maxrss * 1024


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    sanitized = sys.argv[2:] == ['--sanitized']
    failures = []

    def expect(what, ok, detail=''):
        print(('ok    ' if ok else 'FAIL  ') + what + detail)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as place:
        path = os.path.join(place, 'big.tpl')
        out = os.path.join(place, 'big.mak')
        original, reduced = make_template(path)

        small = os.path.join(place, 'small.tpl')
        with open(small, 'wb') as f:
            f.write(chunk(0)[0])
        status, err, base = run(['-U', 'TURBO', '-o', out, small])
        expect('a small template: status 1', status == 1 and err == b'')

        def bounded(what, peak):
            if not sanitized:
                expect(what + ': memory stays bounded', peak - base < GROWTH_MAX,
                       ' (%d MB over a small template)' % ((peak - base) >> 20))

        status, err, peak = run(['-U', 'TURBO', '-o', out, path])
        expect('-o: status 1, nothing told', status == 1 and err == b'')
        expect('-o: the reduction written', digest(out) == reduced)
        bounded('-o', peak)

        before = os.stat(path)
        status, err, peak = run(['-m', '-M', '.bak', '-U', 'TURBO', path])
        expect('-m: status 1, nothing told', status == 1 and err == b'')
        expect('-m: the reduction in place', digest(path) == reduced)
        expect('-m: a new file', os.stat(path).st_ino != before.st_ino)
        expect('-M: the old bytes kept', digest(path + '.bak') == original)
        bounded('-m -M', peak)

        # An old time, so that any rewrite would show.
        os.utime(path, ns=(1_000_000_000_000_000_000,) * 2)
        before = os.stat(path)
        status, err, peak = run(['-m', '-U', 'TURBO', path])
        after = os.stat(path)
        expect('-m again: status 0, nothing told', status == 0 and err == b'')
        expect('-m again: the file untouched',
               after.st_ino == before.st_ino and
               after.st_mtime_ns == before.st_mtime_ns and
               digest(path) == reduced)
        bounded('-m unchanged', peak)

        # The whole template one top-level block: held past the hold in
        # temporary files, and reduced all the same.
        whole = os.path.join(place, 'whole.tpl')
        with open(whole, 'wb') as f, open(path + '.bak', 'rb') as old:
            f.write(b'!ifndef GONE\n')
            for block in iter(lambda: old.read(1 << 20), b''):
                f.write(block)
            f.write(b'!endif\n')
        status, err, peak = run(['-U', 'TURBO', '-U', 'GONE', '-o', out, whole])
        expect('one block: status 1, nothing told', status == 1 and err == b'')
        expect('one block: the reduction written', digest(out) == reduced)
        bounded('one block', peak)
        os.remove(whole)
        expect('no file left over',
               sorted(os.listdir(place)) ==
               ['big.mak', 'big.tpl', 'big.tpl.bak', 'small.tpl'])
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
