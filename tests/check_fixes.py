#!/usr/bin/env python3
"""Every fix qondel-check offers in the golden cases is right, applied.

usage: check_fixes.py QONDEL QONDEL_CHECK CHECK_CASES_DIR

For each case whose findings offer fixes (read from --format=json, with
the case's own names, environment and builds):
  - the fixes, applied here to the template's bytes from the JSON
    replacements, give exactly what --fix writes;
  - the fixed template is a fixed point: checking it again reports none of
    the findings that were fixed;
  - each fixed line does what the finding's message says, in every build
    the case gives (its command line, or each --build and --builds line):
    a line qondel reads as the directive the message offers (the checker
    reports nothing of it in a small template) and, for make-expression
    and pattern-escape, qondel's choice with it is the choice the author's
    own line means: the make tool's expression evaluated with the build's
    names and variables, or the DOS path with each '\\' taken as itself.
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402

HANG_TIMEOUT = 60  # seconds; only to catch a hang
# Options that would make the run write something other than messages.
LISTINGS = (b'--explain', b'--names', b'--matrix', b'--differ', b'--fix')


def run(binary, args, env, text, cwd=None):
    return subprocess.run([os.fsencode(binary)] + args, input=text,
                          capture_output=True, env=env, timeout=HANG_TIMEOUT,
                          cwd=cwd)


# --- The make tool's meaning of the author's line ----------------------------

TOKEN = re.compile(rb'\s*(\(|\)|==|!=|&&|\|\||!|,|"[^"]*"|\'[^\']*\'|\$\([^)]*\)|[^\s()!=&|,"\'$]+)')


def tokens(text):
    out, pos = [], 0
    text = text.strip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if m is None:
            raise ValueError('cannot read %r' % text)
        out.append(m.group(1))
        pos = m.end()
        while pos < len(text) and text[pos:pos + 1].isspace():
            pos += 1
    return out


class Meaning:
    """Evaluates a make expression: `names` are the defined names, `env`
    the values of $(VAR); in a def list bare words are names and ','
    means or."""

    def __init__(self, toks, names, env, def_list):
        self.t, self.i = toks + [None], 0
        self.names, self.env, self.def_list = names, env, def_list

    def peek(self):
        return self.t[self.i]

    def take(self):
        self.i += 1
        return self.t[self.i - 1]

    def value(self):
        v = self.expr()
        if self.peek() is not None:
            raise ValueError('left over: %r' % self.t[self.i:])
        return v

    def expr(self):
        v = self.conj()
        while self.peek() in (b'||', b',') and (self.peek() == b'||' or self.def_list):
            self.take()
            v = self.conj() or v
        return v

    def conj(self):
        v = self.unary()
        while self.peek() == b'&&':
            self.take()
            v = self.unary() and v
        return v

    def operand(self):
        t = self.take()
        if t.startswith(b'$('):
            return self.env.get(t[2:-1], b'')
        if t.startswith(b'"'):
            return re.sub(rb'\$\(([^)]*)\)', lambda m: self.env.get(m.group(1), b''), t[1:-1])
        return t

    def unary(self):
        t = self.peek()
        if t == b'!':
            self.take()
            return not self.unary()
        if t == b'defined':
            self.take()
            assert self.take() == b'('
            name = self.take()
            assert self.take() == b')'
            return name in self.names
        if t == b'(':
            self.take()
            v = self.expr()
            assert self.take() == b')'
            return v
        if self.def_list:
            w = self.take()
            return (w[2:-1] if w.startswith(b'$(') else w) in self.names
        left = self.operand()
        op = self.take()
        right = self.operand()
        return (left == right) if op == b'==' else (left != right)


def make_meaning(line, names, env):
    """What the author's directive line means to a make tool: True/False."""
    body = line[1:].lstrip()
    low = body.lower()
    for kw in (b'elseif', b'elif', b'if'):
        if low.startswith(kw):
            rest = body[len(kw):]
            break
    else:
        raise ValueError('not a condition: %r' % line)
    for word, neg in ((b'ndef', True), (b'def', False)):
        if rest.lower().startswith(word):
            v = Meaning(tokens(rest[len(word):]), names, env, True).value()
            return not v if neg else v
    neg = rest.startswith(b'n$')
    if rest.startswith(b'$') or neg:
        rest = rest[2:] if neg else rest[1:]
        m = re.match(rb'\(?([^()=!\s]+)\)?\s*(==|!=|=)?\s*(.*)$', rest)
        var, op, values = m.group(1), m.group(2), tokens(m.group(3))
        value = env.get(var)
        hit = value is not None and any(v.strip(b'"\'') == value for v in values)
        if op == b'!=':
            hit = value is not None and not hit
        return not hit if neg else hit
    return Meaning(tokens(rest), names, env, False).value()


def author_pattern_meaning(line, env):
    """A "$" line of DOS paths as its author meant it: each '\\' a
    backslash, '*' and '?' wildcards.  Does the variable's value match one
    of its patterns?"""
    words = line[1:].split()
    neg = words[0].startswith(b'ifn$')
    var = words[0][4 if neg else 3:]
    value = env.get(var)
    if value is None:
        return neg
    hit = False
    for pattern in words[1:]:
        rx = b''.join(b'.*' if c == b'*' else b'.' if c == b'?' else re.escape(c)
                      for c in (pattern[i:i + 1] for i in range(len(pattern))))
        if re.fullmatch(rx, value, re.S):
            hit = True
    return not hit if neg else hit


def template(lines):
    """A template around the offered lines: for a condition, 'yes' where it
    holds and 'no' where it does not."""
    first = lines[0][1:].lstrip()
    if first.startswith(b'endif'):
        return b'!iftrue\nyes\n' + lines[0] + b'\n', False
    if first.startswith(b'else'):
        return b'!iffalse\nno\n' + lines[0] + b'\nyes\n!endif\n', False
    if first.startswith(b'elif'):
        return (b'!iffalse\nno\n' + lines[0] + b'\nyes\n!else\nno\n!endif\n',
                True)
    if first.startswith(b'if'):
        opened = b''.join(line + b'\n' for line in lines)
        closed = b''.join(b'!else\nno\n!endif\n' for _ in lines)
        return opened + b'yes\n' + closed, True
    raise ValueError('an offered line that is no directive: %r' % lines[0])


def builds_of(case):
    """The builds of a case: (names, environment) each.  The names before
    the options' builds are defined in every build."""
    env = dict(case.env)
    names, specs, options = [], [], True
    for arg in case.args:
        if options and arg == b'--':
            options = False
        elif options and arg.startswith(b'--build='):
            specs.append(arg[len(b'--build='):])
        elif options and arg.startswith(b'--builds='):
            path = os.path.join(case.folder, os.fsdecode(arg[len(b'--builds='):]))
            with open(path, 'rb') as f:
                specs += [l.strip() for l in f.read().split(b'\n')
                          if l.strip() and not l.strip().startswith(b'#')]
        elif options and arg.startswith(b'-') and arg != b'-':
            continue
        else:
            names.append(arg)
    if not specs:
        return [(names, env)]
    builds = []
    for spec in specs:
        b_names, b_env = list(names), dict(env)
        for word in spec.split():
            if b'=' in word:
                key, _, value = word.partition(b'=')
                b_env[key] = value
            elif word.startswith(b'-'):
                b_env.pop(word[1:], None)
            else:
                b_names.append(word)
        builds.append((b_names, b_env))
    return builds


def apply_fixes(text, fixes):
    """The template's bytes with each line's replacements applied: columns
    count bytes of the line, from 1; its line end and every other byte as
    it stands."""
    lines = text.split(b'\n')
    by_line = {}
    for fix in fixes:
        for r in fix['replacements']:
            edit = (r['column'], r['length'], r['text'])
            known = by_line.setdefault(fix['line'], [])
            if edit not in known:
                known.append(edit)
    for number, edits in by_line.items():
        line = lines[number - 1]
        for column, length, new in sorted(edits, reverse=True):
            start = column - 1
            line = line[:start] + os.fsencode(new) + line[start + length:]
        lines[number - 1] = line
    return b'\n'.join(lines)


def json_findings(checker, args, env, text, cwd):
    done = run(checker, args + [b'--format=json'], env, text, cwd)
    if done.returncode not in (0, 1) or not done.stdout.startswith(b'{'):
        return None  # no report: a usage error, --help, --version
    return json.loads(done.stdout.decode('utf-8'))['findings']


def check_case(qondel, checker, case):
    """Problems with the fixes of `case`, and how many fixes it offers."""
    if case.stdin_is or case.status == 2 or case.made:
        return [], 0
    args, text, given = [], case.input, iter(case.args)
    for a in given:
        if a.startswith((b'--format', b'--html')) or a in LISTINGS:
            continue
        if a == b'-f' or a.startswith(b'--file='):
            # The template is given on standard input instead, as fixed.
            name = next(given) if a == b'-f' else a[len(b'--file='):]
            if name != b'-':
                with open(os.path.join(case.folder, os.fsdecode(name)), 'rb') as f:
                    text = f.read()
            continue
        args.append(a)
    env = dict(case.env)
    found = json_findings(checker, args, env, text, case.folder)
    if found is None:
        return [], 0
    fixed_findings = [f for f in found if f['fix'] is not None]
    if not fixed_findings:
        return [], 0
    problems = []
    fixes = [f['fix'] for f in fixed_findings]
    want = apply_fixes(text, fixes)
    got = run(checker, args + [b'--fix'], env, text, case.folder).stdout
    if got != want:
        problems.append('%s: --fix wrote %r, the JSON fixes make %r'
                        % (case.name, got[:300], want[:300]))
    # The fixed point.
    again = json_findings(checker, args, env, want, case.folder) or []
    left = {(f['id'], f['line']) for f in again}
    for f in fixed_findings:
        if (f['id'], f['line']) in left:
            problems.append('%s line %d: %s is reported again after its fix'
                            % (case.name, f['line'], f['id']))
    # Each fixed line, in every build.
    input_lines = text.split(b'\n')
    for f in fixed_findings:
        original = input_lines[f['line'] - 1].rstrip(b'\r')
        line = os.fsencode(f['fix']['fixed'])
        what = '%s line %d (%s): %r' % (case.name, f['line'], f['id'], line)
        body, condition = template([line])
        for names, b_env in builds_of(case):
            checked = run(checker, names, b_env, body)
            reported = [l for l in checked.stderr.split(b'\n')
                        if l and b'[unused-name]' not in l]
            if reported:
                problems.append('%s: the checker still reports %r'
                                % (what, reported))
            if not condition or f['id'] not in ('make-expression',
                                                'pattern-escape'):
                continue
            if f['id'] == 'make-expression':
                meant = make_meaning(original, set(names), b_env)
            else:
                meant = author_pattern_meaning(original, b_env)
            chose = b'yes' in run(qondel, names, b_env, body).stdout.split(b'\r\n')
            if chose != meant:
                problems.append('%s with %r %r: qondel chooses %s, the author\'s '
                                'line means %s' % (what, names, b_env, chose, meant))
    return problems, len(fixed_findings)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    qondel, checker, folder = (os.path.abspath(a) for a in sys.argv[1:])
    problems, offers = [], 0
    for case in golden.cases_in(folder):
        found, count = check_case(qondel, checker, case)
        problems += found
        offers += count
    for p in problems:
        print(p)
    print('%d fixes checked, %d problems' % (offers, len(problems)))
    if offers == 0:
        sys.exit('no fix offered: the test checks nothing')
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
