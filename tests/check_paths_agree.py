#!/usr/bin/env python3
"""The paths that must agree do: for every golden case of the checker with
several builds,
  - each build checked alone finds what the one-pass check of all of them
    finds in that build (the findings that only every build together
    tells aside: they count the builds);
  - the language server, given the same bytes and the same builds (as a
    builds file), publishes the findings the command line tells, with the
    same words and the same builds named.

usage: check_paths_agree.py QONDEL_CHECK CHECK_CASES_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402
from lsp_fixes import message  # noqa: E402
from lsp_session import unframe  # noqa: E402

HANG_TIMEOUT = 60  # seconds; only to catch a hang
# Told of every build together, in words that count the builds.
ACROSS = {'no-build-writes', 'no-match', 'unset-variable'}
# Options that shape what is written, and those that take a value.
OUTPUT = {b'--matrix', b'--differ', b'--fix', b'--in-place', b'--explain',
          b'--names', b'--html', b'--format'}
WITH_VALUE = {b'--build', b'--builds', b'--html', b'--format', b'-f',
              b'--ignore'}


def split_args(args):
    """The case's arguments without its builds and output options; its
    builds' options; and whether it gives names to every build."""
    rest, builds, names = [], [], False
    i = 0
    while i < len(args):
        a = args[i]
        if a == b'--':
            names = names or i + 1 < len(args)
            rest += args[i:]
            break
        opt, eq, _ = a.partition(b'=')
        takes = opt in WITH_VALUE and not eq
        words = args[i:i + 2] if takes else [a]
        i += len(words)
        if opt in (b'--build', b'--builds'):
            builds += words
        elif opt in OUTPUT or opt.startswith(b'--in-place'):
            pass
        else:
            rest += words
            names = names or not a.startswith(b'-')
    return rest, builds, names


def run(program, args, case, text=None):
    return subprocess.run([program] + args, input=text if text is not None else case.input,
                          capture_output=True, timeout=HANG_TIMEOUT,
                          env=dict(case.env), cwd=case.folder)


def key(f, set_aside=()):
    """A finding as compared; at a place in `set_aside`, its place and id
    alone."""
    place = (f['line'] or 0, f['column'] or 0, f['id'])
    if place in set_aside:
        return place
    return place + (f['message'], tuple(n['message'] for n in f['notes']))


def refused_across(f):
    """Whether the one pass offers no fix for `f` because the fixed line
    draws what only every build together tells: a build alone, which
    cannot tell it, offers that fix."""
    return any(n['message'].startswith('no fix is offered') and
               any('[%s]' % i in n['message'] for i in ACROSS)
               for n in f['notes'])


def alone_agrees(program, case, rest, builds):
    """Problems where a build alone and the one pass differ."""
    every = run(program, [b'--format=json'] + builds + rest, case)
    if every.returncode == 2:
        return None, []
    report = json.loads(every.stdout)
    problems = []
    for b, build in enumerate(report['builds'], 1):
        spec = build['spec'].encode('utf-8', 'surrogateescape')
        alone = json.loads(run(program, [b'--format=json', b'--build=' + spec] + rest,
                               case).stdout)
        mine = [f for f in report['findings']
                if f['id'] not in ACROSS and b in f.get('builds', [1])]
        aside = {key(f)[:3] for f in mine if refused_across(f)}
        got = sorted(key(f, aside) for f in alone['findings'] if f['id'] not in ACROSS)
        want = sorted(key(f, aside) for f in mine)
        if got != want:
            problems.append('build %d alone finds\n    %r\n  the one pass\n    %r'
                            % (b, got, want))
    return report, problems


def server_agrees(program, case, rest, builds, report):
    """Problems where the server's diagnostics and the command line's
    messages differ."""
    try:
        text = case.input.decode('utf-8')
    except UnicodeDecodeError:
        return []  # a client sends only UTF-8
    if b'-f' in rest:
        return []  # the template is a file of the case
    if any(not build['spec'] for build in report['builds']):
        return []  # a builds file holds no empty build
    told = run(program, builds + rest, case).stderr.decode('utf-8', 'replace')
    want = []
    for line in told.splitlines():
        if ': note: ' in line or ': warning: ' not in line:
            continue
        said = line.partition(': warning: ')[2]
        words, _, rest_of = said.rpartition(' [')
        code, _, label = rest_of.partition(']')
        label = label.strip()
        want.append((code, words + (' ' + label if label else '')))
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, 'builds'), 'wb') as f:
            for build in report['builds']:
                f.write(build['spec'].encode('utf-8', 'surrogateescape') + b'\n')
        uri = 'file:///t.tpl'
        sent = message(id=0, method='initialize', params={
            'processId': None, 'rootUri': 'file://' + tmp, 'capabilities': {},
            'initializationOptions': {'qondel': {'builds': 'builds', 'build': 1,
                                                 'greyInactive': False}}})
        sent += message(method='initialized', params={})
        sent += message(method='textDocument/didOpen', params={'textDocument': {
            'uri': uri, 'languageId': 'qondel', 'version': 1, 'text': text}})
        sent += message(id=1, method='shutdown') + message(method='exit')
        out = subprocess.run([program, b'--lsp'], input=sent, capture_output=True,
                             timeout=HANG_TIMEOUT, env=dict(case.env)).stdout
    got = []
    for m in unframe(out):
        if m.get('method') == 'textDocument/publishDiagnostics':
            # Places aside: an editor counts lines by its own line ends.
            got = [(d['code'], d['message'])
                   for d in m['params']['diagnostics']]
    if sorted(got) != sorted(want):
        return ['the server publishes\n    %r\n  the command line tells\n    %r'
                % (sorted(got), sorted(want))]
    return []


def main():
    program = os.fsencode(os.path.abspath(sys.argv[1]))
    cases_dir = sys.argv[2]
    failed = compared = 0
    for name in sorted(os.listdir(cases_dir)):
        folder = os.path.join(cases_dir, name)
        if not os.path.isdir(folder):
            continue
        case = golden.Case(folder)
        rest, builds, names = split_args(case.args)
        if not builds or case.stdin_is:
            continue
        report, problems = alone_agrees(program, case, rest, builds)
        if report is None or len(report['builds']) < 2:
            continue
        compared += 1
        if not names:
            problems += server_agrees(program, case, rest, builds, report)
        if problems:
            failed += 1
            print('FAIL %s:\n  %s' % (name, '\n  '.join(problems)))
        else:
            print('ok %s' % name)
    if compared == 0:
        print('FAIL: no case with several builds')
        return 1
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
