#!/usr/bin/env python3
"""Fault-injection and hostile-input tests of the qondel binary.

usage: hardening_test.py QONDEL CHECKER SHIM CASES_DIR TEST
       hardening_test.py --list

QONDEL is the binary, CHECKER qondel-check, SHIM the fault-injection library
(fault_shim.cc, used with LD_PRELOAD), CASES_DIR the golden cases
(tests/cases; format, reading and comparing in tests/golden.py).  TEST is
one of the names --list prints.
Each test checks the exit status, standard error and every byte of
standard output, and where the input is hostile, that qondel's peak memory
does not grow with it.
"""
import errno
import os
import random
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import golden  # noqa: E402

HANG_TIMEOUT = 300  # seconds; only to catch a hang
# Peak memory may differ this much from a run on a one-line template with
# the same arguments and environment; storing any hostile input would
# take far more.
MEMORY_SLACK_KB = 4 * 1024
# The longest single argument or environment string Linux passes to a
# program (MAX_ARG_STRLEN, NUL included).
MAX_ARG_STRLEN = 128 * 1024
CHUNK = 1 << 20  # bytes per write or read when streaming

TESTS = {}


def test(fn):
    TESTS[fn.__name__] = fn
    return fn


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def check_eq(got, want, what):
    if got != want:
        raise Failure('%s:\n  want %s\n  got  %s'
                      % (what, golden.show(want), golden.show(got)))


class Run:
    """One run of qondel: status, output, error and peak memory."""

    def __init__(self, status, out, err, maxrss_kb):
        self.status, self.out, self.err, self.maxrss_kb = status, out, err, maxrss_kb


def base_env(extra=None):
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin')}
    # Sanitizer builds: the shim comes before the sanitizer runtime.
    for name in ('ASAN_OPTIONS', 'UBSAN_OPTIONS'):
        if name in os.environ:
            env[name] = os.environ[name]
    env['ASAN_OPTIONS'] = ':'.join(
        x for x in (env.get('ASAN_OPTIONS'), 'verify_asan_link_order=0') if x)
    env.update(extra or {})
    return env


def start(args=(), env=None, shim=None, stdin=subprocess.PIPE,
          stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=None,
          program=None):
    """Starts `program` (by default qondel)."""
    env = base_env(env)
    if shim:
        env.update(shim)
        env['LD_PRELOAD'] = SHIM
    return subprocess.Popen([program or QONDEL] + list(args), stdin=stdin,
                            stdout=stdout, stderr=stderr, env=env,
                            preexec_fn=preexec_fn)


def wait(proc, deadline):
    """Waits for `proc` alone and returns (status, peak memory in KB)."""
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            proc.returncode = (-os.WTERMSIG(status) if os.WIFSIGNALED(status)
                               else os.WEXITSTATUS(status))
            return proc.returncode, usage.ru_maxrss
        if time.monotonic() > deadline:
            proc.kill()
            raise Failure('qondel hangs')
        time.sleep(0.005)


def run(data=b'', args=(), env=None, shim=None, feed=None, consume=None,
        preexec_fn=None, stdout=subprocess.PIPE, program=None):
    """Runs qondel (or `program`) on `data` (or on what `feed(pipe)`
    writes) and returns a Run.  `consume(pipe)` may read the output itself
    and return it."""
    proc = start(args, env, shim, stdout=stdout, preexec_fn=preexec_fn,
                 program=program)
    deadline = time.monotonic() + HANG_TIMEOUT
    result = {}

    def writer():
        try:
            if feed:
                feed(proc.stdin)
            else:
                proc.stdin.write(data)
        except BrokenPipeError:
            pass
        finally:
            try:
                proc.stdin.close()
            except BrokenPipeError:
                pass

    def reader(name, pipe, fn=None):
        result[name] = fn(pipe) if fn else pipe.read()
        pipe.close()

    threads = [threading.Thread(target=writer),
               threading.Thread(target=reader, args=('err', proc.stderr))]
    if proc.stdout is not None:
        threads.append(threading.Thread(target=reader,
                                        args=('out', proc.stdout, consume)))
    for t in threads:
        t.daemon = True
        t.start()
    status, maxrss = wait(proc, deadline)
    for t in threads:
        t.join(max(1, deadline - time.monotonic()))
        check(not t.is_alive(), 'a stream of qondel stays open')
    return Run(status, result.get('out', b''), result['err'], maxrss)


def expect(r, out=None, status=0, err=b''):
    if out is not None:
        check_eq(r.out, out, 'standard output')
    check_eq(r.err, err, 'standard error')
    check(r.status == status, 'status: want %d, got %d' % (status, r.status))


def flat(r, args=(), env=None):
    """Peak memory no higher than on a one-line template, within slack."""
    small = run(b'x\n', args=args, env=env)
    check(small.status == 0, 'baseline run failed')
    check(r.maxrss_kb <= small.maxrss_kb + MEMORY_SLACK_KB,
          'memory grows with the input: %d KB against %d KB for one line'
          % (r.maxrss_kb, small.maxrss_kb))


def text(data):
    """What qondel writes for kept text: LF as CR LF."""
    return data.replace(b'\n', b'\r\n')


# ---- the golden cases under faults ---------------------------------------

def golden_cases():
    """Every case that reads a template, writes to an ordinary pipe and
    ends well."""
    cases = [case for case in golden.cases_in(CASES)
             if not (case.stdin_is or case.stdout_is or case.status
                     or case.stderr)]
    check(cases, 'no golden cases found')
    return cases


def each_golden(shim, feed_of=None):
    failures = []
    for case in golden_cases():
        r = run(case.input, args=case.args, env=dict(case.env), shim=shim,
                feed=feed_of(case.input) if feed_of else None)
        failures += ['%s: %s' % (case.name, f) for f in
                     golden.differences(case, r.out, r.status, r.err)]
    check(not failures, '\n'.join(failures))


@test
def tiny_reads():
    """Pieces, CR LF pairs and Ctrl-Z fall across reads of 1, 2, 3 bytes and
    across block ends."""
    for size in (1, 2, 3, 1023):
        each_golden({'QSHIM_READ_MAX': str(size)})


@test
def slow_writer():
    """A writer that delivers the template in tiny chunks with pauses, so
    that each read of qondel gets what is there."""
    def feed_of(data):
        def feed(pipe):
            rng = random.Random(len(data))
            pos = 0
            while pos < len(data):
                n = rng.randint(1, 3)
                pipe.write(data[pos:pos + n])
                pipe.flush()
                pos += n
                time.sleep(0.0002)
        return feed
    each_golden(None, feed_of)


@test
def short_writes():
    for size in (1, 3):
        each_golden({'QSHIM_WRITE_MAX': str(size)})


@test
def eintr_injected():
    """Every second or third read and write is interrupted."""
    for every in (2, 3):
        each_golden({'QSHIM_EINTR': str(every), 'QSHIM_READ_MAX': '5',
                     'QSHIM_WRITE_MAX': '7'})


@test
def eintr_signals():
    """A timer interrupts reads that wait for a slow writer and writes that
    wait for a slow reader."""
    lines = b''.join(b'line %d\r\n!ifdef A\nhidden\n!endif\n' % i
                     for i in range(40000))
    want = b''.join(b'line %d\r\n' % i for i in range(40000))

    def feed(pipe):
        for pos in range(0, len(lines), 4096):
            pipe.write(lines[pos:pos + 4096])
            pipe.flush()
            if pos % (64 * 4096) == 0:
                time.sleep(0.01)

    def consume(pipe):
        got = []
        while True:
            b = pipe.read(8192)
            if not b:
                return b''.join(got)
            got.append(b)
            if len(got) % 32 == 0:
                time.sleep(0.01)

    r = run(feed=feed, consume=consume, shim={'QSHIM_SIGNAL_USEC': '200'})
    expect(r, want)


# ---- failing streams -----------------------------------------------------

def many_lines(n):
    return b''.join(b'plain line %07d\n' % i for i in range(n))


@test
def output_to_dev_full():
    """A full device: nothing can be written, status 2."""
    with open('/dev/full', 'wb') as full:
        r = run(many_lines(30000), stdout=full)
    expect(r, None, 2, b'qondel: write error: No space left on device\r\n')


@test
def error_stream_full_too():
    """The message is lost as well; the status still tells."""
    with open('/dev/full', 'wb') as full:
        proc = start(stdin=subprocess.PIPE, stdout=full, stderr=full)
        proc.stdin.write(b'a\n')
        proc.stdin.close()
        status, _ = wait(proc, time.monotonic() + HANG_TIMEOUT)
    check(status == 2, 'status: want 2, got %d' % status)


@test
def disk_fills_midway():
    """The output stops at the byte where the device filled; everything
    before it was written."""
    data = many_lines(20000)
    limit = 100001
    # Also with short and interrupted writes, of the message too.
    for extra in ({}, {'QSHIM_WRITE_MAX': '3', 'QSHIM_EINTR': '2'}):
        r = run(data, shim=dict(extra, QSHIM_WRITE_FAIL_AT=str(limit)))
        expect(r, text(data)[:limit], 2,
               b'qondel: write error: No space left on device\r\n')


@test
def write_takes_nothing():
    """A write that takes nothing and reports no error is a failure, told
    as a full device, and not tried for ever."""
    data = many_lines(20000)
    limit = 100001
    for extra in ({}, {'QSHIM_WRITE_MAX': '3', 'QSHIM_EINTR': '2'}):
        r = run(data, shim=dict(extra, QSHIM_WRITE_ZERO_AT=str(limit)))
        expect(r, text(data)[:limit], 2,
               b'qondel: write error: No space left on device\r\n')


@test
def read_fails_midway():
    """What was read before a read error is filtered and written, then the
    error is told.  The failure falls inside a line."""
    data = many_lines(20000)
    limit = 150007
    for extra in ({}, {'QSHIM_WRITE_MAX': '5', 'QSHIM_EINTR': '3'}):
        r = run(data, shim=dict(extra, QSHIM_READ_FAIL_AT=str(limit),
                                QSHIM_READ_MAX='4093'))
        expect(r, text(data[:limit]), 2,
               b'qondel: read error: Input/output error\r\n')


def closing_reader(pipe):
    got = pipe.read(1000)
    pipe.close()
    return got


def endless(pipe):
    line = b'endless line of text\n' * 1000
    while True:
        pipe.write(line)


@test
def reader_closes_early():
    """The default SIGPIPE ends qondel, and it does not hang."""
    r = run(feed=endless, consume=closing_reader)
    check(r.status == -signal.SIGPIPE,
          'want death by SIGPIPE, got status %d' % r.status)
    check_eq(r.out, text(b'endless line of text\n' * 100)[:1000], 'first output')


@test
def reader_closes_early_sigpipe_ignored():
    """With SIGPIPE ignored by the parent, the write error is told."""
    def ignore():
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    r = run(feed=endless, consume=closing_reader, preexec_fn=ignore)
    expect(r, None, 2, b'qondel: write error: Broken pipe\r\n')


@test
def input_is_fifo():
    """A named pipe on standard input, written in pieces; then one whose
    writer closes at once."""
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, 'fifo')
    try:
        for data in (b'!ifdef A\nyes\r\n!else\nno\n!endif\nend', b''):
            os.mkfifo(path)

            def writer():
                with open(path, 'wb', buffering=0) as f:
                    for i in range(0, len(data), 3):
                        f.write(data[i:i + 3])
                        time.sleep(0.001)
            t = threading.Thread(target=writer, daemon=True)
            t.start()
            with open(path, 'rb') as f:
                check(stat.S_ISFIFO(os.fstat(f.fileno()).st_mode), 'not a FIFO')
                proc = start(['A'], stdin=f)
                out, err = proc.communicate(timeout=HANG_TIMEOUT)
            t.join()
            os.unlink(path)
            want = b'yes\r\nend' if data else b''
            expect(Run(proc.returncode, out, err, 0), want)
    finally:
        if os.path.exists(path):
            os.unlink(path)
        os.rmdir(folder)


@test
def ctrl_z_ends_without_end_of_file():
    """After a Ctrl-Z qondel reads no more: it finishes while the writer
    still holds the pipe open."""
    proc = start()
    try:
        proc.stdin.write(b'a\r\n!ifdef X\nb\n!endif\nc\x1ad\n')
        proc.stdin.flush()
        status, _ = wait(proc, time.monotonic() + HANG_TIMEOUT)
        expect(Run(status, proc.stdout.read(), proc.stderr.read(), 0),
               b'a\r\nc')
    finally:
        proc.stdin.close()
        proc.stdout.close()
        proc.stderr.close()


@test
def closed_or_wrong_way_streams():
    """Standard input closed or open for writing only, standard output
    closed: each failure is told with status 2, none passes for success."""
    def closing(fd):
        return lambda: os.close(fd)

    r = run(b'', preexec_fn=closing(0))
    expect(r, b'', 2, b'qondel: read error: Bad file descriptor\r\n')

    folder = tempfile.mkdtemp()
    try:
        path = os.path.join(folder, 'template')
        with open(path, 'wb') as f:
            f.write(b'a\n')
        with open(path, 'wb') as wrong_way:
            proc = start(stdin=wrong_way)
            out, err = proc.communicate(timeout=HANG_TIMEOUT)
        expect(Run(proc.returncode, out, err, 0), b'', 2,
               b'qondel: read error: Bad file descriptor\r\n')
    finally:
        os.unlink(path)
        os.rmdir(folder)

    proc = start(stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                 preexec_fn=closing(1))
    _, err = proc.communicate(b'a\n', timeout=HANG_TIMEOUT)
    expect(Run(proc.returncode, b'', err, 0), None, 2,
           b'qondel: write error: Bad file descriptor\r\n')
    # Nothing to write: nothing fails.
    proc = start(stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                 preexec_fn=closing(1))
    _, err = proc.communicate(b'!iffalse\nhidden\n', timeout=HANG_TIMEOUT)
    expect(Run(proc.returncode, b'', err, 0), None, 0, b'')


@test
def device_test_fails():
    """When the system cannot tell what stands on standard input, it is
    read as a template.  (The failing call leaves a character device's
    status in its buffer, which must not be looked at.)"""
    shim = {'QSHIM_FSTAT_ERRNO': str(errno.EIO)}
    data = b'a\n!ifdef A\nb\n!endif\n'
    expect(run(data, shim=shim), text(b'a\n'))
    expect(run(data, args=['--explain'], shim=shim, program=CHECKER),
           b'     1 + a\n     2 = !ifdef A\n     3 - b\n     4 = !endif\n')


@test
def template_cannot_be_opened():
    """qondel-check -f FILE when the file cannot be opened, or cannot be put
    on standard input once open: the reason is told with status 2, never
    as success, and the standard input that was there is not read
    instead."""
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, 'x.tpl')
    try:
        with open(path, 'wb') as f:
            f.write(b'x\n')
        for call, number in (('OPEN', errno.EACCES), ('DUP2', errno.EBUSY),
                             ('DUP2', errno.EMFILE)):
            r = run(b'other\n', args=['--explain', '-f', path],
                    shim={'QSHIM_%s_ERRNO' % call: str(number)},
                    program=CHECKER)
            expect(r, b'', 2, b'qondel-check: %s: %s\n'
                   % (os.fsencode(path), os.strerror(number).encode()))
        # Without a fault the same run lists the file.
        expect(run(b'other\n', args=['--explain', '-f', path],
                   program=CHECKER), b'     1 + x\n')
    finally:
        os.unlink(path)
        os.rmdir(folder)


# ---- hostile input -------------------------------------------------------

GIB = 1 << 30


@test
def one_gib_line():
    """A line of 1 GiB without LF, streamed: written whole, in flat memory,
    and the filter works normally after it."""
    tail = b'\n!ifdef X\nhidden\n!endif\nend\n'
    block = b'x' * CHUNK

    def feed(pipe):
        for _ in range(GIB // CHUNK):
            pipe.write(block)
        pipe.write(tail)

    def consume(pipe):
        total = 0
        last = b''
        while True:
            b = pipe.read(CHUNK)
            if not b:
                return b'%d:' % total + last
            if total < GIB:
                head = b[:GIB - total]
                check(head.count(b'x') == len(head),
                      'the long line changed near byte %d' % total)
            total += len(b)
            last = (last + b)[-64:]

    r = run(feed=feed, consume=consume)
    want_tail = text(tail.replace(b'!ifdef X\nhidden\n!endif\n', b''))
    expect(r, b'%d:' % (GIB + len(want_tail)) + (b'x' * 64 + want_tail)[-64:])
    flat(r)


NESTING = 100000


@test
def deep_nesting():
    """100,000 nested blocks: past the counters' range (32,767) an opening
    directive is written unchanged; closing directives past level 0 are
    stray ones, written unchanged too."""
    limit = 32767
    data = (b'!iftrue\n' * NESTING + b'inner\n' + b'!endif\n' * NESTING
            + b'!ifdef NOPE\nhidden\n!endif\nafter\n')
    want = (b'!iftrue\n' * (NESTING - limit) + b'inner\n'
            + b'!endif\n' * (NESTING - limit) + b'after\n')
    r = run(data)
    expect(r, text(want))
    flat(r)

    # A dropped region up to the limit: its blocks are only counted.
    data = (b'!iftrue\n' * (limit - 11) + b'!iffalse\n' + b'!iftrue\n' * 10
            + b'hidden\n' + b'!endif\n' * 10 + b'!else\nshown\n!endif\n'
            + b'!endif\n' * (limit - 11) + b'end\n')
    expect(run(data), text(b'shown\nend\n'))


DIRECTIVES = [b'!ifdef A\n', b'!ifndef A B#C\n', b'!if$QV D*S\n', b'!else\n',
              b'!elifdef A\n', b'!endif\n', b'!iftrue\n', b'! \tinclude x\n']


def effective_lines(data):
    """The lines the filter sees: input up to Ctrl-Z without CRs."""
    data = data.split(b'\x1a')[0].replace(b'\r', b'')
    return data.split(b'\n')


@test
def every_byte_everywhere():
    """Each byte value at each position of directives, in live, dropped and
    selected regions: no failure, and only input lines come out, in order.
    (Exact outcomes are checked against the model in the unit tests.)"""
    contexts = [(b'', b''), (b'!iftrue\n', b'!endif\n'),
                (b'!iffalse\n', b'!endif\n'), (b'!iftrue\n!else\n', b'!endif\n')]
    # Bytes go in groups, one run each; Ctrl-Z ends the input, so it goes
    # alone.
    groups = [[b for b in range(256) if b % 8 == k and b != 0x1A]
              for k in range(8)] + [[0x1A]]
    for group in groups:
        parts = []
        for d in DIRECTIVES:
            for pos in range(len(d)):
                for byte in group:
                    mutated = d[:pos] + bytes([byte]) + d[pos + 1:]
                    for head, foot in contexts:
                        parts.append(head + mutated + b'mark\n' + foot
                                     + b'!endif\n' * 2)
        data = b''.join(parts)
        r = run(data, args=['A'], env={'QV': 'DOS'})
        expect(r, None)
        out = r.out.replace(b'\r\n', b'\n')
        check(b'\r' not in out, 'a lone CR was written (bytes %s)' % group)
        lines = effective_lines(data)
        written = out.split(b'\n')
        if written[-1] == b'':
            written.pop()
        i = 0
        for line in written:
            while i < len(lines) and lines[i] != line:
                i += 1
            check(i < len(lines), 'bytes %s: line %s is no input line'
                  % (group, golden.show(line)))
            i += 1


@test
def huge_environment_value():
    """The largest environment value Linux passes, against the worst
    patterns that fit a word."""
    size = MAX_ARG_STRLEN - len('QV=') - 1
    value = 'a' * (size - 1) + 'b'
    patterns = [
        ('*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a', False),
        ('*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b', True),
        ('*aaaaaaaaaaaaaaaaaaaaaaaaaaaab', True),
        ('*aaaaaaaaaaaaaaaaaaaaaaaaaaaac', False),
        ('a*?*?*?*?*?*?*?*?*?*?*?*?*?*b', True),
        ('*?*?*?*?*?*?*?*?*?*?*?*?*?*?*c', False),
        ('\\a*\\a*\\a*\\a*\\a*\\a*\\a*\\ab', True),
        ('**************a**************', True),
        ('*b?', False),
    ]
    data = b''
    want = b''
    for i, (p, holds) in enumerate(patterns):
        data += b'!if$QV %s\nyes %d\n!else\nno %d\n!endif\n' % (p.encode(), i, i)
        want += b'%s %d\n' % (b'yes' if holds else b'no', i)
    env = {'QV': value}
    r = run(data, env=env)
    expect(r, text(want))
    flat(r, env=env)


@test
def ten_thousand_arguments():
    args = ['N%d' % i for i in range(10000)]
    data = b''.join(b'!ifdef N%d\n%d\n!endif\n' % (i, i)
                    for i in (0, 9, 10, 11, 9999))
    r = run(data, args=args)
    expect(r, b'0\r\n9\r\n')
    flat(r, args=args)


@test
def huge_arguments():
    """The largest argument Linux passes, alone and eight of them (1 MiB in
    all): each is cut to 14 bytes."""
    big = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' * (MAX_ARG_STRLEN // 26)
    big = big[:MAX_ARG_STRLEN - 1]
    data = (b'!ifdef ABCDEFGHIJKLMN\ncut\n!endif\n'
            b'!ifdef ABCDEFGHIJKLMNO\nwhole\n!endif\n')
    for args in ([big], [big] * 8):
        r = run(data, args=args)
        expect(r, b'cut\r\n')
        flat(r, args=args)


def main():
    global QONDEL, CHECKER, SHIM, CASES
    if sys.argv[1:] == ['--list']:
        print(';'.join(TESTS))
        return
    if len(sys.argv) != 6 or sys.argv[5] not in TESTS:
        sys.exit(__doc__)
    QONDEL, CHECKER, SHIM, CASES = (os.path.abspath(a) for a in sys.argv[1:5])
    name = sys.argv[5]
    try:
        TESTS[name]()
    except Failure as e:
        print('FAIL %s: %s' % (name, e))
        sys.exit(1)
    print('ok', name)


if __name__ == '__main__':
    main()
