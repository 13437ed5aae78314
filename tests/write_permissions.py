#!/usr/bin/env python3
"""The programs write a user's files as the user may: a template the user
cannot write is neither rewritten in place nor backed up
(`qondel-check --fix --in-place`, `qondel-reduce -m` and `-M`): the program
says `PROGRAM: FILE: Permission denied`, exits with 2 and leaves the file,
its mode and its folder as they were.  `qondel-reduce -o FILE` (and
`qondel-merge -o FILE`, `qondel-check --html=FILE`) writes FILE as the
shell's `>` does: refused where `>` is refused, and otherwise the
same file (inode, mode, hard and symbolic links) with the new bytes, made
with the umask when it is new, and left alone when the run fails.

Each case runs as a user who is not root: run as root (as CI is), the
programs run as `nobody` through setpriv, in a folder that user owns; where
that cannot be done the cases are skipped with the reason.  As root the
script also holds the superuser's own rule: `-o` writes a read-only file,
as `>` does, while rewriting in place refuses one, a read-only file being
how a version-control system with locking says "not checked out".

usage: write_permissions.py QONDEL_CHECK QONDEL_REDUCE QONDEL_MERGE
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

# A keyword in upper case: --fix rewrites it.
FIXABLE = b'!IFDEF DEBUG\nCFLAGS = -g\n!endif\n'
# -U NET takes the block out.
REDUCIBLE = b'!ifdef NET\nLIBS = -lsocket\n!endif\nall: prog\n'
REDUCED = b'all: prog\n'
SKIP = 77


def drop_command(programs):
    """The prefix that runs `programs` as a user who is not root, or None
    with the reason it cannot be had."""
    if os.geteuid() != 0:
        return [], None
    setpriv = shutil.which('setpriv')
    if setpriv is None:
        return None, 'no setpriv to run the programs as nobody'
    prefix = [setpriv, '--reuid=nobody', '--regid=nogroup', '--clear-groups']
    probe = subprocess.run(prefix + ['id', '-u'], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
    if probe.returncode != 0 or probe.stdout.strip() == b'0':
        return None, ('setpriv cannot run a command as nobody: ' +
                      probe.stderr.decode(errors='replace').strip())
    for program in programs:
        # A build in a folder closed to other users (under /root, say).
        probe = subprocess.run(prefix + [program, '--version'],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if probe.returncode != 0:
            return None, ('nobody cannot run %s: %s' % (
                program, probe.stderr.decode(errors='replace').strip()))
    return prefix, None


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    check, reduce, merge = (os.path.abspath(p) for p in sys.argv[1:])
    drop, why = drop_command([check, reduce, merge])
    if drop is None:
        print('SKIP: ' + why)
        sys.exit(SKIP)
    failures = []

    def expect(what, ok, detail=''):
        print(('ok    ' if ok else 'FAIL  ') + what)
        if not ok:
            failures.append(what)
            if detail:
                print('      ' + detail)

    with tempfile.TemporaryDirectory() as place:
        os.chmod(place, 0o755)
        if drop:
            os.chown(place, 65534, 65534)

        def put(name, text, mode):
            path = os.path.join(place, name)
            with open(path, 'wb') as f:
                f.write(text)
            os.chmod(path, mode)
            if drop:
                os.chown(path, 65534, 65534)
            return path

        def run(program, args, as_user=True):
            # umask 022, so that a file made new has a mode known here.
            return subprocess.run(
                (drop if as_user else []) + [program] + args, cwd=place,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                preexec_fn=lambda: os.umask(0o022))

        def state(path):
            st = os.lstat(path)
            with open(path, 'rb') as f:
                return (f.read(), stat.S_IMODE(st.st_mode), st.st_ino)

        def refused(what, program, args, name, text, as_user=True):
            path = put(name, text, 0o444)
            before = (state(path), sorted(os.listdir(place)))
            r = run(program, args, as_user)
            after = (state(path), sorted(os.listdir(place)))
            told = (os.path.basename(program) + ': ' + name +
                    ': Permission denied\n').encode()
            expect(what + ': status 2, told, file, mode and folder untouched',
                   r.returncode == 2 and r.stderr == told and after == before,
                   'status %d, stderr %r' % (r.returncode, r.stderr))
            os.unlink(path)

        put('good.tpl', REDUCIBLE, 0o644)
        refused('check --fix --in-place, read-only', check,
                ['-f', 'ro.tpl', '--fix', '--in-place', 'DEBUG'],
                'ro.tpl', FIXABLE)
        refused('check --fix --in-place=.bak, read-only', check,
                ['-f', 'ro.tpl', '--fix', '--in-place=.bak', 'DEBUG'],
                'ro.tpl', FIXABLE)
        refused('reduce -m, read-only', reduce,
                ['-U', 'NET', '-m', 'ro.tpl'], 'ro.tpl', REDUCIBLE)
        refused('reduce -M .orig, read-only', reduce,
                ['-U', 'NET', '-M', '.orig', 'ro.tpl'], 'ro.tpl',
                REDUCIBLE)
        refused('reduce -o onto a read-only file', reduce,
                ['-U', 'NET', '-o', 'ro.tpl', 'good.tpl'], 'ro.tpl',
                b'keep me\n')
        put('a.mak', b'all: a\n', 0o644)
        put('b.mak', b'all: b\n', 0o644)
        merged = ['--build=A', 'a.mak', '--build=B', 'b.mak']
        refused('merge -o onto a read-only file', merge,
                merged + ['-o', 'ro.tpl'], 'ro.tpl', b'keep me\n')
        refused('check --html onto a read-only file', check,
                ['-f', 'good.tpl', '--html=ro.html', 'NET'], 'ro.html',
                b'keep me\n')

        # A symbolic link is followed, as in-place rewriting follows it:
        # the file it leads to is judged, and the link stays a link.
        target = put('target.tpl', REDUCIBLE, 0o444)
        os.symlink('target.tpl', os.path.join(place, 'link.tpl'))
        r = run(reduce, ['-U', 'NET', '-m', 'link.tpl'])
        expect('reduce -m through a link to a read-only file: status 2, '
               'told, both as they were',
               r.returncode == 2 and
               r.stderr == b'qondel-reduce: link.tpl: Permission denied\n' and
               state(target)[:2] == (REDUCIBLE, 0o444) and
               os.path.islink(os.path.join(place, 'link.tpl')))
        os.unlink(os.path.join(place, 'link.tpl'))
        os.unlink(target)

        # A read-only template among writable ones: the others are
        # rewritten, the run fails.
        ro = put('ro.tpl', REDUCIBLE, 0o444)
        rw = put('rw.tpl', REDUCIBLE, 0o644)
        r = run(reduce, ['-U', 'NET', '-m', 'ro.tpl', 'rw.tpl'])
        expect('reduce -m, one read-only of two: status 2, the other rewritten',
               r.returncode == 2 and state(ro)[0] == REDUCIBLE and
               state(rw)[0] == REDUCED)
        os.unlink(ro)
        os.unlink(rw)

        # -o writes into the file that is there, as `>` does.
        out = put('out.mak', b'old\n', 0o640)
        os.link(out, os.path.join(place, 'hard.mak'))
        os.symlink('out.mak', os.path.join(place, 'soft.mak'))
        ino = os.stat(out).st_ino
        r = run(reduce, ['-U', 'NET', '-o', 'soft.mak', 'good.tpl'])
        expect('reduce -o through a link: status 1, the same file rewritten',
               r.returncode == 1 and state(out) == (REDUCED, 0o640, ino) and
               os.path.islink(os.path.join(place, 'soft.mak')),
               'status %d, stderr %r' % (r.returncode, r.stderr))
        with open(os.path.join(place, 'hard.mak'), 'rb') as f:
            expect('reduce -o: the hard link sees the new bytes',
                   f.read() == REDUCED)
        r = run(merge, merged + ['-o', 'soft.mak'])
        expect('merge -o through a link: status 0, the same file written',
               r.returncode == 0 and state(out)[1:] == (0o640, ino) and
               b'!ifdef A' in state(out)[0] and
               os.path.islink(os.path.join(place, 'soft.mak')),
               'status %d, stderr %r' % (r.returncode, r.stderr))
        with open(os.path.join(place, 'hard.mak'), 'rb') as f:
            expect('merge -o: the hard link sees the new bytes',
                   f.read() == state(out)[0])
        # The reduction again, as the case below starts from it.
        run(reduce, ['-U', 'NET', '-o', 'soft.mak', 'good.tpl'])
        r = run(reduce, ['-U', 'NET', '-o', 'out.mak', 'good.tpl',
                         'missing.tpl'])
        expect('reduce -o, a template missing: status 2, FILE as it was',
               r.returncode == 2 and state(out) == (REDUCED, 0o640, ino) and
               r.stderr == b'qondel-reduce: missing.tpl: '
                           b'No such file or directory\n')
        with open(out, 'wb') as f:
            f.write(b'old\n')
        r = run(reduce, ['-U', 'NET', '-o', 'out.mak', 'missing.tpl',
                         'good.tpl'])
        expect('reduce -o, the first template missing: FILE as it was',
               r.returncode == 2 and state(out)[0] == b'old\n')
        r = run(reduce, ['-U', 'NET', '-o', 'new.mak', 'good.tpl'])
        made = os.path.join(place, 'new.mak')
        expect('reduce -o, a new file: made with the umask (0644)',
               r.returncode == 1 and os.path.exists(made) and
               state(made)[:2] == (REDUCED, 0o644))

        if os.geteuid() == 0:
            # The superuser: `>` writes a read-only file, and so does -o;
            # rewriting in place refuses it all the same.
            ro = put('ro.mak', b'old\n', 0o444)
            r = run(reduce, ['-U', 'NET', '-o', 'ro.mak', 'good.tpl'],
                    as_user=False)
            expect('as root, reduce -o onto a read-only file: written, '
                   'still read-only',
                   r.returncode == 1 and state(ro)[:2] == (REDUCED, 0o444))
            refused('as root, check --fix --in-place=.bak, read-only', check,
                    ['-f', 'ro.tpl', '--fix', '--in-place=.bak', 'DEBUG'],
                    'ro.tpl', FIXABLE, as_user=False)
            refused('as root, reduce -M .orig, read-only', reduce,
                    ['-U', 'NET', '-M', '.orig', 'ro.tpl'], 'ro.tpl',
                    REDUCIBLE, as_user=False)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
