#!/usr/bin/env python3
"""Round trips through qondel-merge on the golden templates.

For every golden template with builds (tests/check-cases: its `builds`
file or --build arguments; tests/cases: the case's own names and
environment, and the build that gives nothing), qondel makes each build's
makefile; qondel-merge merges them back.  The merge must give a template
from which qondel makes every one of them again, byte for byte, and on
which qondel-check with the same builds finds nothing but unused names; or
refuse, for reasons that hold of the makefiles.

With --goldens, the templates of qondel-merge's own golden cases that
succeed are held to the same: qondel makes each pair's makefile from the
template (as qondel writes it: before a Ctrl-Z, CR LF line ends), and
qondel-check with the pairs' builds finds nothing but unused names.

usage: merge_round_trip.py QONDEL QONDEL_MERGE QONDEL_CHECK CASES_DIR...
       merge_round_trip.py QONDEL QONDEL_MERGE QONDEL_CHECK --goldens MERGE_CASES_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402


def words(spec):
    """A SPEC's words, double quotes taken away (they keep blanks)."""
    out, word, quoted, started = [], '', False, False
    for c in spec:
        if c == '"':
            quoted, started = not quoted, True
        elif c in ' \t' and not quoted:
            if started:
                out.append(word)
            word, started = '', False
        else:
            word, started = word + c, True
    if started:
        out.append(word)
    return out


def build_of(spec):
    """(names, settings) of a SPEC: settings map a variable to its value, or
    to None where the build removes it."""
    names, settings = [], {}
    for w in words(spec):
        if w.startswith('-'):
            settings[w[1:]] = None
        elif '=' in w:
            settings[w.partition('=')[0]] = w.partition('=')[2]
        else:
            names.append(w)
    return names, settings


def make(qondel, template, spec, base_env):
    names, settings = build_of(spec)
    env = dict(base_env)
    for k, v in settings.items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v
    return subprocess.run([qondel] + names, input=template, capture_output=True,
                          env={k.encode(): v.encode() for k, v in env.items()},
                          timeout=60).stdout


def directive_kind(line):
    """What qondel makes of a line beginning with '!', by its own reading
    of the keyword: 'own' (if..., el..., endif), 'unknown' (another
    lower-case keyword: written in every build) or None (plain text)."""
    if not line.startswith(b'!'):
        return None
    rest = line[1:].lstrip(b' \t')
    if not rest or not (0x61 <= rest[0] <= 0x7f):
        return None
    if rest.startswith((b'if', b'el', b'endif')):
        return 'own'
    return 'unknown'


def check_refusal(err, files):
    """Every line at fault that the refusal names holds what it says."""
    bad = []
    for line in err.decode('latin-1').splitlines():
        m = re.match(r'(.*):(\d+): (.*)$', line)
        if not m or line.startswith('qondel-merge:'):
            continue
        path, number, reason = m.group(1), int(m.group(2)), m.group(3)
        text = files[path].split(b'\n')[number - 1]
        kind = directive_kind(text)
        if reason == 'qondel reads this line as its own directive':
            ok = kind == 'own'
        elif reason.startswith('qondel writes this directive in every build'):
            ok = kind == 'unknown'
        else:
            ok = False
        if not ok:
            bad.append(line)
    return bad


def builds_of_check_case(case):
    specs = []
    for arg in case.args:
        arg = arg.decode('latin-1')
        if arg.startswith('--build='):
            specs.append(arg[len('--build='):])
    listed = case.file('builds')
    if listed is not None:
        for line in listed.decode('latin-1').splitlines():
            line = re.sub(r'(^|[ \t])#.*', '', line).strip()
            if line:
                specs.append(line)
    return specs


def builds_of_filter_case(case):
    names = [a.decode('latin-1') for a in case.args]
    env = [(k.decode('latin-1'), v.decode('latin-1')) for k, v in case.env]
    plain = re.compile(r'^[A-Za-z0-9_.]+$')
    if not names or not all(plain.match(n) for n in names):
        return []
    if not all(plain.match(k) and plain.match(v or 'x') for k, v in env):
        return []
    spec = ' '.join(names + ['%s=%s' % kv for kv in env])
    empty = ' '.join('-%s' % k for k, _ in env)
    return [spec, empty]


# What qondel-check may tell of a build itself on a merged template: a name
# no line needs, and what qondel makes of the build's own names.
BUILD_FINDINGS = (b'unused-name', b'too-many-names', b'arg-too-long')


def written(data):
    """What qondel writes of a makefile: up to a Ctrl-Z, lines in CR LF."""
    return data.split(b'\x1a')[0].replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')


def goldens(qondel, check, folder):
    failures, seen = [], 0
    for case in golden.cases_in(folder):
        if case.status != 0:
            continue
        pairs, args = [], [a.decode('latin-1') for a in case.args]
        i = 0
        while i < len(args):
            if args[i].startswith('--build='):
                pairs.append((args[i][len('--build='):], args[i + 1]))
                i += 1
            elif args[i].startswith('--builds='):
                with open(os.path.join(case.folder, args[i][len('--builds='):])) as f:
                    for line in f:
                        w = re.sub(r'(^|[ \t])#.*', '', line).split()
                        if w:
                            pairs.append((' '.join(w[:-1]), w[-1]))
            i += 1
        template = case.stdout or next(iter(case.made.values()), b'')
        seen += 1
        for spec, path in pairs:
            with open(os.path.join(case.folder, path), 'rb') as f:
                want = written(f.read())
            if make(qondel, template, spec, {}) != want:
                failures.append('%s: the template does not make %s' % (case.name, path))
        with tempfile.TemporaryDirectory() as place:
            tpl = os.path.join(place, 'template')
            with open(tpl, 'wb') as f:
                f.write(template)
            checked = subprocess.run([check] + ['--build=' + s for s, _ in pairs] + ['-f', tpl],
                                     capture_output=True, timeout=60)
        ids = re.findall(rb'\[([a-z-]+)\]', checked.stdout + checked.stderr)
        if [i for i in ids if i != b'unused-name']:
            failures.append('%s: qondel-check finds:\n%s' % (
                case.name, (checked.stdout + checked.stderr).decode('latin-1')))
    for f in failures:
        print(f)
    print('%d golden templates, %d failures' % (seen, len(failures)))
    sys.exit(1 if failures or seen == 0 else 0)


def main():
    if len(sys.argv) == 6 and sys.argv[4] == '--goldens':
        goldens(sys.argv[1], sys.argv[3], sys.argv[5])
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    qondel, merge, check = sys.argv[1:4]
    failures, merged, refused = [], 0, 0
    for folder in sys.argv[4:]:
        for case in golden.cases_in(folder):
            if case.stdin_is:
                continue
            in_check = os.path.basename(os.path.normpath(folder)) == 'check-cases'
            specs = builds_of_check_case(case) if in_check else builds_of_filter_case(case)
            if len(specs) < 2 or len(set(specs)) != len(specs):
                continue
            base = {}
            made = [make(qondel, case.input, s, base) for s in specs]
            with tempfile.TemporaryDirectory() as place:
                args, files = [merge], {}
                for i, (spec, data) in enumerate(zip(specs, made)):
                    path = os.path.join(place, 'makefile.%d' % i)
                    with open(path, 'wb') as f:
                        f.write(data)
                    files[path] = data
                    args += ['--build=' + spec, path]
                run = subprocess.run(args, capture_output=True, timeout=60)
                name = case.name
                if run.returncode == 2:
                    refused += 1
                    print('%s: refused' % name)
                    bad = check_refusal(run.stderr, files)
                    if bad or b':' not in run.stderr:
                        failures.append('%s: refused for no true reason:\n%s' %
                                        (name, run.stderr.decode('latin-1')))
                    continue
                if run.returncode != 0:
                    failures.append('%s: status %d' % (name, run.returncode))
                    continue
                merged += 1
                for spec, data in zip(specs, made):
                    again = make(qondel, run.stdout, spec, base)
                    if again != data:
                        failures.append('%s: the template does not make the build %r' %
                                        (name, spec))
                tpl = os.path.join(place, 'template')
                with open(tpl, 'wb') as f:
                    f.write(run.stdout)
                checked = subprocess.run(
                    [check] + ['--build=' + s for s in specs] + ['-f', tpl],
                    capture_output=True, timeout=60)
                lines = run.stdout.split(b'\n')
                others = []
                for found in (checked.stdout + checked.stderr).splitlines():
                    m = re.search(rb'\[([a-z-]+)\]', found)
                    if not m:
                        continue
                    at = re.match(rb'.*?:(\d+):\d+: ', found)
                    if at is None:
                        # Of a build, not of a line: its own names.
                        if m.group(1) not in BUILD_FINDINGS:
                            others.append(found)
                    elif directive_kind(lines[int(at.group(1)) - 1]) == 'own':
                        # A line the makefile had is its own business; the
                        # directives the merge wrote must be clean.
                        others.append(found)
                if others:
                    failures.append('%s: qondel-check finds:\n%s' % (
                        name, b'\n'.join(others).decode('latin-1')))
    for f in failures:
        print(f)
    print('%d merged and proven, %d refused, %d failures' % (merged, refused, len(failures)))
    if merged == 0:
        failures.append('nothing merged')
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
