#!/usr/bin/env python3
"""Every rewrite that qondel-check offers in the golden cases' messages is
right.

usage: check_rewrites.py QONDEL QONDEL_CHECK CHECK_CASES_DIR

For each finding in a case's expected standard error that offers a line
("write '...'", "write two nested blocks, '...' and inside it '...'" or
"did you mean '...'?"), the offered line is put into a small template
with the case's names and environment, and:
  - qondel-check reports nothing about it: qondel reads it as the message
    says, a directive it knows;
  - for make-expression and pattern-escape, qondel's choice with it is the
    choice the author's own line means: the make tool's expression
    evaluated with the case's names (defined) and environment (the values
    of $(VAR)), or the pattern with each '\\' taken as itself.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402

HANG_TIMEOUT = 60  # seconds; only to catch a hang
FINDING = re.compile(rb'^[^:\n]+:(\d+):(\d+): warning: (.*) \[([a-z-]+)\]$')
NESTED = re.compile(rb"write two nested blocks, '([^']*)' and inside it '([^']*)'")
WRITE = re.compile(rb"write '([^']*)'")
MEANT = re.compile(rb"did you mean '(![^']*)'\?")


def run(binary, args, env, text):
    return subprocess.run([os.fsencode(binary)] + args, input=text,
                          capture_output=True, env=env, timeout=HANG_TIMEOUT)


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


def literal_pattern_meaning(line, env):
    """A "$" line whose patterns take each '\\' as itself (but before '*',
    '?' and '\\'): does the variable's value match one?"""
    words = line[1:].split()
    neg = words[0].startswith(b'ifn$')
    var = words[0][4 if neg else 3:]
    value = env.get(var)
    hit = False
    for pattern in words[1:]:
        rx, i = b'', 0
        while i < len(pattern):
            c = pattern[i:i + 1]
            if c == b'\\' and pattern[i + 1:i + 2] in (b'*', b'?', b'\\'):
                rx += re.escape(pattern[i + 1:i + 2])
                i += 2
                continue
            rx += b'.*' if c == b'*' else b'.' if c == b'?' else re.escape(c)
            i += 1
        if value is not None and re.fullmatch(rx, value, re.S):
            hit = True
    if value is None:
        return neg
    return not hit if neg else hit


# --- The checks ------------------------------------------------------------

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


def check_case(qondel, checker, case):
    problems = []
    names = set(case.args)
    env = dict(case.env)
    input_lines = case.input.split(b'\n')
    for line in case.stderr.split(b'\n'):
        m = FINDING.match(line)
        if m is None:
            continue
        text, finding = m.group(3), m.group(4)
        offered = NESTED.search(text)
        if offered is not None:
            lines = [offered.group(1), offered.group(2)]
        else:
            offered = WRITE.search(text) or MEANT.search(text)
            if offered is None:
                continue
            lines = [offered.group(1)]
        what = '%s line %s: %r' % (case.name, m.group(1).decode(), lines)
        body, condition = template(lines)
        checked = run(checker, case.args, env, body)
        left = [l for l in checked.stderr.split(b'\n')
                if l and b'[unused-name]' not in l]
        if left:
            problems.append('%s: the checker still reports %r' % (what, left))
        if not condition or finding not in (b'make-expression', b'pattern-escape'):
            continue
        original = input_lines[int(m.group(1)) - 1].rstrip(b'\r')
        if finding == b'make-expression':
            want = make_meaning(original, names, env)
        else:
            want = literal_pattern_meaning(original, env)
        got = b'yes' in run(qondel, case.args, env, body).stdout.split(b'\r\n')
        if got != want:
            problems.append('%s: qondel chooses %s, the author\'s line means %s'
                            % (what, got, want))
    return problems


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    qondel, checker, folder = sys.argv[1:]
    problems, offers = [], 0
    for case in golden.cases_in(folder):
        offers += sum(1 for l in case.stderr.split(b'\n')
                      if WRITE.search(l) or MEANT.search(l))
        problems += check_case(qondel, checker, case)
    for p in problems:
        print(p)
    print('%d offered rewrites checked, %d wrong' % (offers, len(problems)))
    if offers == 0:
        sys.exit('no offered rewrite found: the test checks nothing')
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
