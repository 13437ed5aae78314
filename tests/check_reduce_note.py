#!/usr/bin/env python3
"""The qondel-reduce line that qondel-check names for a branch no build
writes, run as a user would run it: it must remove that branch (its
directive and its lines are gone from the reduction, which differs from the
template), and change nothing that any of the builds given makes.

usage: check_reduce_note.py QONDEL QONDEL_CHECK QONDEL_REDUCE CASE...
Each CASE is a check case folder with a builds file, whose args name it
and the template, input, with -f.
"""
import json
import os
import re
import shlex
import subprocess
import sys

NOTE = re.compile(r"'(qondel-reduce [^']*)' removes it")


def builds_of(case):
    """Each build of the case's builds file: its names and environment."""
    builds = []
    for line in open(os.path.join(case, 'builds'), encoding='latin-1'):
        words = line.split('#', 1)[0].split()
        if not words:
            continue
        names, env = [], {}
        for w in words:
            if '=' in w:
                k, v = w.split('=', 1)
                env[k] = v
            elif w.startswith('-'):
                env[w[1:]] = None
            else:
                names.append(w)
        builds.append((names, env))
    return builds


def makes(qondel, text, build):
    names, settings = build
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin')}
    env.update({k: v for k, v in settings.items() if v is not None})
    return subprocess.run([qondel] + names, input=text, env=env,
                          stdout=subprocess.PIPE, check=True, timeout=60).stdout


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    qondel, check, reduce_exe = [os.path.abspath(p) for p in sys.argv[1:4]]
    named = 0
    for case in sys.argv[4:]:
        args = open(os.path.join(case, 'args')).read().split('\n')
        args = [a for a in args if a and not a.startswith('--format')]
        told = subprocess.run([check, '--format=json'] + args, cwd=case,
                              stdout=subprocess.PIPE, timeout=60).stdout
        template = open(os.path.join(case, 'input'), 'rb').read()
        lines = template.split(b'\n')
        for row in told.decode('latin-1').splitlines():
            row = row.rstrip(',')
            if '"no-build-writes"' not in row:
                continue
            finding = json.loads(row)
            for note in finding['notes']:
                m = NOTE.search(note['message'])
                if m is None:
                    continue
                named += 1
                argv = shlex.split(m.group(1))
                argv[0] = reduce_exe
                if argv[-1] != 'input':
                    sys.exit('%s: no template named in %r' % (case, m.group(1)))
                got = subprocess.run(argv, cwd=case, stdout=subprocess.PIPE,
                                     timeout=60)
                where = '%s:%d: %s' % (case, finding['line'], m.group(1))
                if got.returncode != 1:
                    sys.exit('%s: status %d, not 1' % (where, got.returncode))
                out = got.stdout.split(b'\n')
                branch = lines[finding['line'] - 1:finding['line'] + 1]
                if out[:len(lines)] == lines or any(
                        l in out for l in branch):
                    sys.exit('%s: the branch %r stays' % (where, branch))
                for build in builds_of(case):
                    if makes(qondel, template, build) != makes(
                            qondel, got.stdout, build):
                        sys.exit('%s: build %r makes another makefile'
                                 % (where, build))
    if named == 0:
        sys.exit('no qondel-reduce line was named')
    print('%d qondel-reduce lines named, each removes its branch' % named)


if __name__ == '__main__':
    main()
