"""The golden cases: their format, and the one library every runner uses to
read them, give a run its standard streams, compare what it did and report.

A case is a folder of plain files:
  input      the template, given on standard input
  args       optional: the arguments, one per line, exact bytes
  env        optional: the environment, NAME=VALUE per line; nothing else is set
  stdout     the exact bytes expected on standard output
  status     optional: the expected exit status (default 0)
  stderr     optional: the exact bytes expected on standard error (default: none)
  stdin-is   optional: 'null' (the null device), 'dir' (a directory), 'tty'
             (a terminal) or 'closed' (no standard input at all) instead of
             the template
  stdout-is  optional: 'full' (a device that is always full) as standard output
  made/      optional: the files the run writes, each with the exact bytes
             expected; the run then happens in a copy of the case folder
  stderr-is  optional: 'full' as standard error (what it got is then b'')
An `args` or `env` file that is there but empty holds one empty line (one
empty argument; one variable with an empty name).  A platform's runner may
know a few more files of its own.

The runners: tests/run_case.py (one case, on this system), tests/win/
run_cases.py (under wine), tests/dos/run_cases.py (in DOSBox) and
tests/hardening/hardening_test.py (the cases under injected faults).
"""
import contextlib
import os
import pty
import shutil
import subprocess
import sys
import tempfile

# One run of a program; only to catch a hang (a run takes well under a
# second).
HANG_TIMEOUT_S = 60
# Bytes of an output shown in a report; the rest is cut.
SHOWN_BYTES = 400


def read(path, default=None):
    """A file's bytes, or `default` when it is not there."""
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return default


def lines_of(data):
    """Lines of an args or env file, exact bytes, without their LF.  A file
    that is there but empty holds one empty line."""
    if data is None:
        return []
    if data.endswith(b'\n'):
        data = data[:-1]
    return data.split(b'\n')


class Case:
    """One case folder, read whole."""

    def __init__(self, folder):
        self.folder = folder
        self.name = os.path.basename(os.path.normpath(folder))
        self.args = lines_of(self.file('args'))
        self.env = [tuple(line.partition(b'=')[::2])
                    for line in lines_of(self.file('env'))]
        self.input = self.file('input', b'')
        self.stdout = self.file('stdout', b'')
        self.stderr = self.file('stderr', b'')
        self.status = int(self.file('status', b'0').strip())
        self.stdin_is = self.file('stdin-is', b'').strip()
        self.stdout_is = self.file('stdout-is', b'').strip()
        made = os.path.join(folder, 'made')
        self.made = ({name: read(os.path.join(made, name))
                      for name in sorted(os.listdir(made))}
                     if os.path.isdir(made) else {})
        self.stderr_is = self.file('stderr-is', b'').strip()

    def file(self, name, default=None):
        return read(os.path.join(self.folder, name), default)

    def accept(self, out, status, err, made=None):
        """Rewrites the expected files from what a run did; a file whose
        content would be its default is removed."""
        with open(os.path.join(self.folder, 'stdout'), 'wb') as f:
            f.write(out)
        for name, data in (made or {}).items():
            if data is not None:
                with open(os.path.join(self.folder, 'made', name), 'wb') as f:
                    f.write(data)
        for name, value, default in (('status', b'%d\n' % status, b'0\n'),
                                     ('stderr', err, b'')):
            path = os.path.join(self.folder, name)
            if value == default:
                if os.path.exists(path):
                    os.remove(path)
            else:
                with open(path, 'wb') as f:
                    f.write(value)


def cases_in(folder, make=Case):
    """`make(path)` for every case folder in `folder`, by name."""
    return [make(os.path.join(folder, name))
            for name in sorted(os.listdir(folder))
            if os.path.isdir(os.path.join(folder, name))]


def kind_of_stdin(case, stdin_kind=None):
    """What stands on standard input: `stdin_kind`, or what the case asks
    for."""
    return stdin_kind or (case.stdin_is.decode() or 'input')


@contextlib.contextmanager
def streams(case, stdin_kind=None):
    """The standard input and output of a run of `case`, for subprocess,
    closed again when the block ends.

    `stdin_kind` is what stands on standard input: 'input' (the template),
    'null', 'dir', 'tty' or 'closed'; by default what the case asks for.
    For 'closed' the standard input given is the null device, which the
    run closes in the child before the program starts.  Standard output is
    a pipe, or a full device when the case asks for one."""
    kind = kind_of_stdin(case, stdin_kind)
    opened = []
    try:
        if kind in ('null', 'closed'):
            stdin = open(os.devnull, 'rb')
        elif kind == 'dir':
            stdin = os.open(case.folder, os.O_RDONLY | os.O_DIRECTORY)
        elif kind == 'tty':
            master, stdin = pty.openpty()
            opened.append(master)
        elif kind == 'input':
            stdin = open(os.path.join(case.folder, 'input'), 'rb')
        else:
            raise ValueError('unknown standard input %r' % kind)
        opened.append(stdin)
        if case.stdout_is == b'full':
            stdout = open('/dev/full', 'wb')
            opened.append(stdout)
        elif case.stdout_is == b'':
            stdout = subprocess.PIPE
        else:
            raise ValueError('unknown stdout-is %r' % case.stdout_is)
        yield stdin, stdout
    finally:
        for f in opened:
            if isinstance(f, int):
                os.close(f)
            else:
                f.close()


@contextlib.contextmanager
def workplace(case, cwd):
    """The folder a run of `case` works in: `cwd`, or, when the case
    expects files made and `cwd` is its folder, a copy of its files (links
    followed), so that nothing is written into the case."""
    if not case.made or cwd is None or \
            os.path.abspath(cwd) != os.path.abspath(case.folder):
        yield cwd
        return
    with tempfile.TemporaryDirectory() as place:
        for name in os.listdir(case.folder):
            path = os.path.join(case.folder, name)
            if os.path.isfile(path):
                shutil.copy(path, os.path.join(place, name))
        yield place


def run(command, case, env, stdin_kind=None, cwd=None,
        timeout=HANG_TIMEOUT_S, made=None):
    """Runs `command` with the case's streams and exactly the environment
    `env`; returns (standard output, exit status, standard error).  Raises
    subprocess.TimeoutExpired when it hangs.  The files the case expects
    made are put into the dict `made`, when given (None: not made)."""
    closed = kind_of_stdin(case, stdin_kind) == 'closed'
    with streams(case, stdin_kind) as (stdin, stdout), \
            workplace(case, cwd) as place, contextlib.ExitStack() as stack:
        stderr = subprocess.PIPE
        if getattr(case, 'stderr_is', b'') == b'full':
            stderr = stack.enter_context(open('/dev/full', 'wb'))
        proc = subprocess.run(command, stdin=stdin, stdout=stdout,
                              stderr=stderr, env=env, cwd=place,
                              timeout=timeout,
                              preexec_fn=(lambda: os.close(0))
                              if closed else None)
        for name in case.made:
            if made is not None:
                made[name] = read(os.path.join(place or '.', name))
    return proc.stdout or b'', proc.returncode, proc.stderr or b''


def show(data):
    return repr(data if len(data) <= SHOWN_BYTES
                else data[:SHOWN_BYTES] + b'...')


def differences(case, out, status, err, made=None):
    """What a run's standard output, status, standard error and made files
    got wrong, each as a line of text; empty when the run is right.  None
    stands for a result the run left no record of."""
    failures = []
    for name, want in case.made.items():
        got = (made or {}).get(name)
        if got is None:
            failures.append('made no file %s' % name)
        elif got != want:
            failures.append('made file %s differs:\n  want %s\n  got  %s'
                            % (name, show(want), show(got)))
    for what, got, want in (('stdout', out, case.stdout),
                            ('stderr', err, case.stderr)):
        if got is None:
            failures.append('no %s recorded' % what)
        elif got != want:
            failures.append('%s differs:\n  want %s\n  got  %s'
                            % (what, show(want), show(got)))
    if status is None:
        failures.append('no exit status recorded (hung or crashed?)')
    elif status != case.status:
        failures.append('status: want %d, got %d' % (case.status, status))
    return failures


def check(command, case, env, stdin_kind=None, cwd=None,
          timeout=HANG_TIMEOUT_S):
    """Runs the case and compares: what went wrong, empty when nothing."""
    made = {}
    try:
        got = run(command, case, env, stdin_kind, cwd, timeout, made)
    except subprocess.TimeoutExpired:
        return ['no end after %d s' % timeout]
    return differences(case, *got, made=made)


class Report:
    """The pass, fail and skip lines of a runner, and its tally."""

    def __init__(self, out=sys.stdout):
        self.out = out
        self.passed = self.failed = self.skipped = 0

    def result(self, label, problems):
        if problems:
            self.failed += 1
            self.out.write('FAIL %s\n' % label)
            for p in problems:
                self.out.write('  %s\n' % p.replace('\n', '\n  '))
        else:
            self.passed += 1
            self.out.write('ok %s\n' % label)
        self.out.flush()

    def skip(self, label, reason):
        self.skipped += 1
        self.out.write('skip %s: %s\n' % (label, reason))
        self.out.flush()

    def summary(self, what):
        self.out.write('%s: %d passed, %d failed, %d skipped\n'
                       % (what, self.passed, self.failed, self.skipped))
        self.out.flush()
        return 1 if self.failed else 0
