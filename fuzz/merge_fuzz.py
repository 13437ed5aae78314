#!/usr/bin/env python3
"""Differential fuzzer of qondel-merge against qondel itself.

Makes random makefile families (a random makefile, then random edits for
each build: lines changed, added, removed and moved, continued lines,
lines that look like directives, DOS line ends and Ctrl-Z) and random
builds, and runs qondel-merge on them.  A merge must give a template from
which qondel makes every makefile (as qondel writes it: up to a Ctrl-Z,
each line end CR LF); a refusal must give reasons that hold, by this
fuzzer's own reading of the family, and must come only when one holds.

usage: merge_fuzz.py QONDEL QONDEL_MERGE [--seed N] [--runs N] [--seconds S]
Stops at the first failure, with the family kept in a folder it names.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

NAMES = ['BOR', 'MSC', 'TC', 'WAT', 'DEBUG', 'WIN', 'LARGE', 'ABCDEFGHIJKLMNOP',
         'ABCDEFGHIJKLMNOQ']
VALUES = ['bcc', 'cl', 'tcc', 'wcl', 'a*b', '#x', 'q?', 'c\\d']

TEXT = [
    'CC = {w}', 'CFLAGS = -{w} -O', 'OBJS = {w}.obj \\', '  {w}.obj', '{w}.exe: {w}.obj',
    '\t$(CC) $(CFLAGS) -c {w}.c', '', '', '# {w} {w}', 'all: {w}.exe', '\tdel *.{w}',
    '!IF "$(CC)" == "{w}"', '!ENDIF', '!Else', '! X{w}', '.c.obj:',
]
# Lines qondel takes for its own directives, and ones it writes everywhere.
OWN = ['!ifdef {w}', '!endif', '!else', '! elif {w}', '!if$CC {w}', '!elsewhere']
ALWAYS = ['!include "{w}.mak"', '!message {w}', '!error {w}']


def line(rng, kinds):
    return rng.choice(kinds).replace('{w}', rng.choice(['zap', 'crc', 'io', 'x', 'y']))


def family(rng):
    n = rng.randint(0, 30)
    base = []
    for _ in range(n):
        r = rng.random()
        base.append(line(rng, OWN if r < 0.005 else ALWAYS if r < 0.02 else TEXT))
    builds = []
    count = rng.randint(2, 5)
    for _ in range(count):
        names = rng.sample(NAMES, rng.choice([0, 1, 1, 2, 2, 3]))
        if rng.random() < 0.05:
            names = ['N%d' % i for i in range(11)] + names
        words = list(names)
        if rng.random() < 0.5:
            words.append('CC=' + rng.choice(VALUES))
        elif rng.random() < 0.2:
            words.append('-CC')
        rng.shuffle(words)
        builds.append(' '.join('"%s"' % w if '#' in w else w for w in words))
    files = []
    ends = rng.random() < 0.9
    for _ in range(count):
        if files and rng.random() < 0.2:
            files.append(rng.choice(files))
            continue
        lines = list(base)
        for _ in range(rng.randint(0, 4)):
            op = rng.random()
            at = rng.randint(0, len(lines))
            if op < 0.3 and lines:
                lines[min(at, len(lines) - 1)] = line(rng, TEXT)
            elif op < 0.55:
                lines.insert(at, line(rng, TEXT))
            elif op < 0.75 and lines:
                del lines[min(at, len(lines) - 1)]
            elif op < 0.85 and lines:
                lines.insert(at, lines.pop(rng.randrange(len(lines))))
            elif op < 0.95:
                lines.insert(at, line(rng, TEXT))
            elif op < 0.97:
                lines.insert(at, line(rng, OWN))
            elif op < 0.99:
                lines.insert(at, line(rng, ALWAYS))
            else:
                lines.insert(at, 'a\rb')
        text = '\n'.join(lines) + ('\n' if lines and ends != (rng.random() < 0.03) else '')
        if rng.random() < 0.3:
            text = text.replace('\n', '\r\n')
        if rng.random() < 0.1:
            text += '\x1a' + line(rng, TEXT)
        files.append(text.encode('latin-1'))
    return builds, files


def written(data):
    """What qondel writes of a makefile: up to a Ctrl-Z, CR LF line ends."""
    return data.split(b'\x1a')[0].replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')


def read_lines(data):
    """The lines qondel reads: before a Ctrl-Z, split at LFs, a CR before
    an LF taken away; the last line without its line end is marked."""
    text = data.split(b'\x1a')[0]
    lines = text.split(b'\n')
    open_end = lines[-1] != b''
    if not open_end:
        lines.pop()
    return [l[:-1] if l.endswith(b'\r') and i < len(lines) - 1 + (not open_end) else l
            for i, l in enumerate(lines)], open_end


def kind(text):
    """'own' for if/el/endif, 'always' for another lower-case keyword."""
    if not text.startswith(b'!'):
        return None
    rest = text[1:].lstrip(b' \t')
    if not rest or not 0x61 <= rest[0] <= 0x7f:
        return None
    return 'own' if rest.startswith((b'if', b'el', b'endif')) else 'always'


def words(spec):
    return [w.replace('"', '') for w in spec.split()]


def tells_apart(a, b, specs):
    """Whether some condition qondel reads tells build `a` from `b`: the
    names its table keeps (14 bytes of each, ten of them), or a variable
    that every build states."""
    def kept(spec):
        return set([w[:14] for w in words(spec) if '=' not in w and not w.startswith('-')][:10])

    def stated(spec):
        out = {}
        for w in words(spec):
            if w.startswith('-'):
                out[w[1:]] = None
            elif '=' in w:
                out[w.partition('=')[0]] = w.partition('=')[2]
        return out
    everywhere = set.intersection(*[set(stated(s)) for s in specs])
    return kept(specs[a]) != kept(specs[b]) or any(
        stated(specs[a])[v] != stated(specs[b])[v] for v in everywhere)


def expected_reasons(specs, files):
    """Every true reason to refuse, by this fuzzer's reading: (file index,
    line, reason) for lines, (file index, 0, reason) for builds."""
    reasons = set()
    always = []
    ends = []
    for i, data in enumerate(files):
        text = data.split(b'\x1a')[0]
        number = 1
        for k, c in enumerate(text):
            if c == 0x0a:
                number += 1
            if c == 0x0d and (k + 1 == len(text) or text[k + 1] != 0x0a):
                reasons.add((i, number, 'cr'))
        lines, open_end = read_lines(data)
        for n, l in enumerate(lines, 1):
            if kind(l) == 'own':
                reasons.add((i, n, 'own'))
        # A line ending in '\' goes on in the next: the two stay together,
        # so a directive written everywhere takes the lines it continues.
        units, unit = [], []
        for l in lines:
            unit.append(l)
            if not l.endswith(b'\\'):
                units.append(unit)
                unit = []
        if unit:
            units.append(unit)
        always.append([u for u in units if any(kind(l) == 'always' for l in u)])
        # What no line may follow: the last line, with those it continues.
        # A last line ending in '\\' goes on into nothing: no directive may
        # follow it either.
        ends.append((open_end, units[-1]) if open_end or (lines and lines[-1].endswith(b'\\'))
                    else None)
    if any(a != always[0] for a in always):
        reasons.add((-1, 0, 'always'))
    if any(e is not None for e in ends) and any(e != ends[0] for e in ends):
        reasons.add((-1, 0, 'end'))
    for a in range(len(specs)):
        for b in range(a):
            if written(files[a]) == written(files[b]):
                continue
            if specs[a] == specs[b] or not tells_apart(a, b, specs):
                reasons.add((-1, 0, 'builds'))
    return reasons


REASONS = [
    ('own', 'qondel reads this line as its own directive'),
    ('cr', 'a CR inside a line (qondel drops it)'),
    ('always', 'qondel writes this directive in every build'),
    ('end', 'the last line has no line end'),
    ('builds', 'qondel cannot tell the build'),
    ('builds', 'is given twice'),
]


def make(qondel, template, spec):
    names, env = [], {}
    for w in words(spec):
        if w.startswith('-'):
            env.pop(w[1:], None)
        elif '=' in w:
            env[w.partition('=')[0]] = w.partition('=')[2]
        else:
            names.append(w)
    return subprocess.run([qondel] + names, input=template, capture_output=True,
                          env={k.encode('latin-1'): v.encode('latin-1') for k, v in env.items()},
                          timeout=60).stdout


COUNTS = {'merged': 0, 'refused': 0}


def trial(qondel, merge, rng, place):
    specs, files = family(rng)
    args = [merge]
    for i, (spec, data) in enumerate(zip(specs, files)):
        path = os.path.join(place, 'm%d' % i)
        with open(path, 'wb') as f:
            f.write(data)
        args += ['--build=' + spec, path]
    run = subprocess.run(args, capture_output=True, timeout=60)
    true = expected_reasons(specs, files)
    if run.returncode == 0:
        if true:
            return 'merged, though it should refuse: %s' % sorted(true)
        for spec, data in zip(specs, files):
            if make(qondel, run.stdout, spec) != written(data):
                return 'the template does not make the build %r' % spec
        COUNTS['merged'] += 1
        return None
    if run.returncode != 2:
        return 'status %d: %s' % (run.returncode, run.stderr[-400:])
    if not true:
        return 'refused, with no reason to: %s' % run.stderr.decode('latin-1')
    COUNTS['refused'] += 1
    told = run.stderr.decode('latin-1').splitlines()
    for message in told:
        m = re.match(r'(.*/m(\d+)):(\d+): (.*)$', message)
        if m:
            i, n, why = int(m.group(2)), int(m.group(3)), m.group(4)
            keys = [k for k, text in REASONS if why.startswith(text)]
            if not keys:
                return 'an unknown reason: %s' % message
            key = keys[0]
            if key in ('always', 'end'):
                if (-1, 0, key) not in true:
                    return 'a reason that does not hold: %s' % message
            elif (i, n, key) not in true:
                return 'a reason that does not hold: %s' % message
            continue
        if message.startswith('qondel-merge: ') and 'cannot tell' in message or \
                'is given twice' in message:
            if (-1, 0, 'builds') not in true:
                return 'a reason that does not hold: %s' % message
            continue
        if message in ('qondel-merge: nothing written',) or re.match(
                r'qondel-merge: \d+ more like these$', message):
            continue
        return 'an unexpected message: %s' % message
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('qondel')
    ap.add_argument('merge')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--runs', type=int, default=0)
    ap.add_argument('--seconds', type=float, default=0)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    start = time.monotonic()
    runs = 0
    place = tempfile.mkdtemp(prefix='merge-fuzz-')
    while True:
        if a.runs and runs >= a.runs:
            break
        if a.seconds and time.monotonic() - start >= a.seconds:
            break
        if not a.runs and not a.seconds and runs >= 200:
            break
        failure = trial(a.qondel, a.merge, rng, place)
        runs += 1
        if failure:
            print('merge fuzz: run %d (seed %d): %s' % (runs, a.seed, failure))
            print('the family is kept in %s' % place)
            sys.exit(1)
    shutil.rmtree(place)
    print('merge fuzz: %d families (%d merged, %d refused), no failure (seed %d)' % (
        runs, COUNTS['merged'], COUNTS['refused'], a.seed))


if __name__ == '__main__':
    main()
