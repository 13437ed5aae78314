#!/usr/bin/env python3
"""The manual page and the README name every finding of qondel-check's
table of findings, and no other.

usage: check_manual.py QONDEL_CHECK MANUAL_PAGE README

The table is read through the program itself: the rules of its SARIF log
are the table's entries, each with its id and brief help.  The manual
page's FINDINGS section gives each id as a tagged paragraph (".TP" then
".B id"); the README's findings table gives it as a row "| `id` | ...".
"""
import json
import re
import subprocess
import sys

HANG_TIMEOUT = 60  # seconds; only to catch a hang


def table_ids(checker):
    done = subprocess.run([checker, '--format=sarif'], input=b'',
                          capture_output=True, env={}, timeout=HANG_TIMEOUT)
    rules = json.loads(done.stdout)['runs'][0]['tool']['driver']['rules']
    problems = ['%s has no brief help' % r['id'] for r in rules
                if not r['shortDescription']['text']]
    return [r['id'] for r in rules], problems


def manual_ids(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    section = re.search(r'^\.SH FINDINGS\n(.*?)^\.SH ', text, re.M | re.S)
    return re.findall(r'^\.TP\n\.B ([a-z-]+)\n', section.group(1), re.M)


def readme_ids(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    # The findings table: its header row is "| id | reported when | ...".
    table = re.search(r'^\| id \| reported when \|.*?\n((?:\|.*\n)+)', text, re.M)
    return re.findall(r'^\| `([a-z-]+)` \|', table.group(1), re.M)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    checker, manual, readme = sys.argv[1:]
    ids, problems = table_ids(checker)
    for name, listed in (('the manual page', manual_ids(manual)),
                         ('the README', readme_ids(readme))):
        missing = [i for i in ids if i not in listed]
        unknown = [i for i in listed if i not in ids]
        twice = sorted({i for i in listed if listed.count(i) > 1})
        if missing:
            problems.append('%s does not name %s' % (name, ', '.join(missing)))
        if unknown:
            problems.append('%s names %s, which the table does not hold'
                            % (name, ', '.join(unknown)))
        if twice:
            problems.append('%s names %s twice' % (name, ', '.join(twice)))
    for p in problems:
        print(p)
    print('%d findings in the table; %d problems' % (len(ids), len(problems)))
    sys.exit(1 if problems or not ids else 0)


if __name__ == '__main__':
    main()
