#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the golden cases.

usage: make_seeds.py CASES_DIR CORPUS_DIR

For every case in CASES_DIR (see tests/golden.py for the format):
  pipeline/    the case whole: its names and environment as header lines,
               then its template (format in tests/support/fuzz_input.h)
  conditions/  for each "def" or "$" condition in the template, the case's
               names and environment and the text after the word
  wild/        for each "$" condition, every pattern against the value of
               its variable, as PATTERN NUL VALUE
Seeds are named after their case, so running it again only refreshes them.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'tests'))
import golden  # noqa: E402

COND_RE = re.compile(rb'^![ \t]*(?:el)?ifn?(def|\$)(.*)$')


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cases, corpus = sys.argv[1], sys.argv[2]
    for case in sorted(os.listdir(cases)):
        folder = os.path.join(cases, case)
        template = golden.read(os.path.join(folder, 'input'))
        if template is None:
            continue
        args = golden.lines_of(golden.read(os.path.join(folder, 'args')))
        env = golden.lines_of(golden.read(os.path.join(folder, 'env')))
        header = b''.join(b'a:' + a + b'\n' for a in args)
        header += b''.join(b'e:' + e + b'\n' for e in env)
        write(os.path.join(corpus, 'pipeline'), case, header + b'--\n' + template)

        values = dict(e.partition(b'=')[::2] for e in env)
        for n, line in enumerate(template.split(b'\n')):
            m = COND_RE.match(line.rstrip(b'\r'))
            if not m:
                continue
            word, text = m.group(1), m.group(2)
            write(os.path.join(corpus, 'conditions'), '%s-%d' % (case, n),
                  header + b'--\n' + text + b'\n')
            if word != b'$':
                continue
            parts = text.split(b'#')[0].split()
            if not parts:
                continue
            value = values.get(parts[0], b'')
            for k, pattern in enumerate(parts[1:]):
                write(os.path.join(corpus, 'wild'), '%s-%d-%d' % (case, n, k),
                      pattern + b'\0' + value)


if __name__ == '__main__':
    main()
