#!/usr/bin/env python3
"""A retirement as a user makes one: qondel-reduce with the given options
on a template, then qondel run on the original and on the reduced
template in every build the options allow, made from the names and
variables the template tests (every set of up to three names but those of
-U, with those of -D; each variable unset, empty, or set to a value that
each of its patterns matches).  Each build must get the same makefile.

usage: reduce_retirement.py QONDEL QONDEL_REDUCE TEMPLATE [OPTION...]
Options are qondel-reduce's -D NAME, -U NAME, -s VAR=VALUE, -u VAR.
"""
import itertools
import re
import subprocess
import sys

DIRECTIVE = re.compile(rb'^![ \t]*(?:el)?ifn?(def|\$)(.*)$')


def qondel(program, text, names, env):
    return subprocess.run([program] + names, input=text, env=env,
                          stdout=subprocess.PIPE, check=True,
                          timeout=60).stdout


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    qondel_exe, reduce_exe, template = sys.argv[1:4]
    options = sys.argv[4:]
    defined, undefined, setv, unset = [], [], {}, []
    it = iter(options)
    for o in it:
        v = next(it)
        {'-D': defined.append, '-U': undefined.append,
         '-u': unset.append}.get(o, lambda v: setv.__setitem__(*v.split('=', 1)))(v)
    text = open(template, 'rb').read()
    reduced = subprocess.run([reduce_exe] + options + [template],
                             stdout=subprocess.PIPE, timeout=60)
    if reduced.returncode not in (0, 1):
        sys.exit('qondel-reduce failed')
    names, variables = set(), {}
    for line in text.splitlines():
        m = DIRECTIVE.match(line)
        if not m:
            continue
        words = m.group(2).split(b'#')[0].split()
        if m.group(1) == b'def':
            names.update(w.decode() for w in words)
        elif words:
            values = variables.setdefault(words[0].decode(), {None, '', 'x'})
            values.update(w.decode().replace('*', '1').replace('?', 'q')
                          for w in words[1:])
    free = sorted(n for n in names if n not in undefined and n not in defined)
    for var in setv:
        variables[var] = {setv[var]}
    for var in unset:
        variables[var] = {None}
    builds = 0
    for k in range(0, 4):
        for chosen in itertools.combinations(free, k):
            for values in itertools.product(*[sorted(v, key=str)
                                              for v in variables.values()]):
                env = {var: val for var, val in zip(variables, values)
                       if val is not None}
                build = defined + list(chosen)
                if qondel(qondel_exe, text, build, env) != \
                        qondel(qondel_exe, reduced.stdout, build, env):
                    sys.exit('build %r %r: another makefile' % (build, env))
                builds += 1
    print('%d builds, each with the same makefile from the reduced template'
          % builds)


if __name__ == '__main__':
    main()
