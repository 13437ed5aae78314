#!/usr/bin/env python3
"""qondel-check's reports as their readers take them: for a golden case's
template with its builds, --format=json is parsed by a strict JSON reader
and must hold the rows and marks of --matrix and the findings of the text
messages; --format=sarif is parsed and checked against the SARIF 2.1.0
JSON schema, when the schema file and a JSON Schema validator are there.
A made template with every byte value and the edge cases of UTF-8 must come
back from the JSON document byte for byte: valid UTF-8 as its characters,
every other byte b as the character U+00b.

For the cases after the schema, whose findings offer fixes, each JSON
finding's fix must be the SARIF result's fix (one artifact change whose
replacements are the same regions and texts), in a log that fits the
schema too.

usage: check_reports.py QONDEL_CHECK CASE_DIR [SARIF_SCHEMA [FIX_CASE_DIR...]]
"""
import codecs
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402


def run(checker, case, *extra):
    args = [a for a in case.args
            if not a.startswith((b'--html=', b'--matrix', b'--format=', b'--fix'))]
    with open(os.path.join(case.folder, 'input'), 'rb') as stdin:
        return subprocess.run([checker] + args + list(extra), stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              cwd=case.folder, env=dict(case.env),
                              timeout=golden.HANG_TIMEOUT_S)


def strict_json(data):
    """Parses bytes that must be UTF-8 JSON with no raw control byte."""
    return json.loads(data.decode('utf-8'), strict=True)


def json_report(checker, case):
    failures = []
    doc = strict_json(run(checker, case, b'--format=json').stdout)
    listing = run(checker, case, b'--matrix')
    builds = len(doc['builds'])
    want = []
    for line in listing.stdout.split(b'\n'):
        m = re.match(rb' *(\d+) ([-+=]{%d}) ' % builds, line)
        if m and not line.startswith(b'build '):
            want.append((int(m.group(1)), m.group(2).decode()))
    got = [(r['line'], r['marks']) for r in doc['rows']]
    if got != want:
        failures.append('JSON rows differ from --matrix')
    messages = listing.stderr.count(b': warning: ')
    if len(doc['findings']) != messages:
        failures.append('%d findings in JSON, %d messages'
                        % (len(doc['findings']), messages))
    for f in doc['findings']:
        if f['severity'] != 'warning' or not f['id'] or not f['message']:
            failures.append('a finding without id or message: %r' % f)
    return failures


# Lines that each byte value and the edges of UTF-8 stand in.  CR, LF and
# Ctrl-Z never reach a row: the text conventions take them.
EVERY_BYTE = [bytes([b]) + b' x' + bytes([b]) for b in range(256)
              if b not in (0x0a, 0x0d, 0x1a)] + [
    b'\xc3\x96 \xe2\x82\xac \xf0\x9f\x94\xa7',  # 2, 3 and 4 bytes
    b'\xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf',  # overlong forms
    b'\xed\xa0\x80 \xed\x9f\xbf',                # a surrogate, and below
    b'\xf4\x8f\xbf\xbf \xf4\x90\x80\x80',      # U+10FFFF, and past it
    b'\xe2\x82 \xf0\x9f\x94',                    # cut short
    b'\xc2\x80\xc2\x9f\xef\xbf\xbe',           # C1 controls, a noncharacter
]


def as_read(data):
    """The characters a reader of the JSON should get for `data`."""
    return data.decode('utf-8', errors='latin1-bytes')


def _latin1_bytes(error):
    bad = error.object[error.start:error.end]
    return ''.join(chr(b) for b in bad), error.end


codecs.register_error('latin1-bytes', _latin1_bytes)


def every_byte(checker):
    failures = []
    template = b'\n'.join(EVERY_BYTE) + b'\n'
    run = subprocess.run([checker, '--format=json'], input=template,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env={}, timeout=golden.HANG_TIMEOUT_S)
    rows = strict_json(run.stdout)['rows']
    if len(rows) != len(EVERY_BYTE):
        return ['%d rows for %d lines' % (len(rows), len(EVERY_BYTE))]
    for line, row in zip(EVERY_BYTE, rows):
        if row['text'] != as_read(line):
            failures.append('line %r came back as %r' % (line, row['text']))
    return failures


def sarif_report(checker, case, schema_path):
    log = strict_json(run(checker, case, b'--format=sarif').stdout)
    failures = []
    if log.get('version') != '2.1.0' or len(log.get('runs', [])) != 1:
        failures.append('not one SARIF 2.1.0 run')
    if schema_path is None or not os.path.exists(schema_path):
        print('skipped: the SARIF schema file is not here (%s)' % schema_path)
        return failures
    try:
        import jsonschema
    except ImportError:
        print('skipped: no JSON Schema validator (Debian: python3-jsonschema)')
        return failures
    with open(schema_path, 'rb') as f:
        schema = json.load(f)
    validator = jsonschema.Draft4Validator(schema)
    for error in validator.iter_errors(log):
        failures.append('SARIF schema: %s at %s'
                        % (error.message, '/'.join(map(str, error.path))))
    if not failures:
        print('the SARIF log fits the SARIF 2.1.0 schema')
    return failures


def fix_reports(checker, case):
    """The fixes of the JSON document and of the SARIF log agree."""
    failures = []
    findings = strict_json(run(checker, case, b'--format=json').stdout)['findings']
    results = strict_json(run(checker, case, b'--format=sarif').stdout)['runs'][0]['results']
    if len(findings) != len(results):
        return ['%d JSON findings, %d SARIF results' % (len(findings), len(results))]
    fixed = 0
    for f, r in zip(findings, results):
        if f['fix'] is None:
            if 'fixes' in r:
                failures.append('a SARIF fix where JSON has none: %r' % r)
            continue
        fixed += 1
        want = [({'startLine': f['fix']['line'], 'startColumn': e['column'],
                  'endColumn': e['column'] + e['length']}, e['text'])
                for e in f['fix']['replacements']]
        try:
            changes = r['fixes'][0]['artifactChanges']
            got = [(x['deletedRegion'], x['insertedContent']['text'])
                   for x in changes[0]['replacements']]
        except (KeyError, IndexError):
            failures.append('no SARIF fix for %r' % f)
            continue
        if len(changes) != 1 or got != want:
            failures.append('SARIF fix %r, JSON fix %r' % (changes, f['fix']))
    if fixed == 0:
        failures.append('no finding of %s offers a fix' % case.name)
    return failures


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    checker = os.path.abspath(sys.argv[1])
    case = golden.Case(sys.argv[2])
    schema = sys.argv[3] if len(sys.argv) >= 4 else None
    report = golden.Report()
    report.result('JSON of %s' % case.name, json_report(checker, case))
    report.result('every byte through JSON', every_byte(checker))
    report.result('SARIF of %s' % case.name,
                  sarif_report(checker, case, schema))
    for folder in sys.argv[4:]:
        fix_case = golden.Case(folder)
        report.result('SARIF of %s' % fix_case.name,
                      sarif_report(checker, fix_case, schema))
        report.result('fixes of %s in JSON and SARIF' % fix_case.name,
                      fix_reports(checker, fix_case))
    return 1 if report.failed else 0


if __name__ == '__main__':
    sys.exit(main())
