#!/usr/bin/env python3
"""Writes a deterministic benchmark corpus for qondel.

The corpus is realistic makefile text -- rules, variable assignments,
tab-led commands, '#' comments, blank lines -- with conditional blocks nested
up to four deep that use every directive and every condition word, including
'$VAR pattern' conditions with wildcards, and a few lines longer than one
piece of a line (1,022 bytes).

usage: gen_corpus.py OUT_DIR [--mb N] [--seed S] [--mostly-dropped]

With --mostly-dropped most of the text stands in long sections for the
systems the run does not build for ('!ifdef WIN' ... '!endif'), so that
about 90 % of the lines are dropped.

Files written to OUT_DIR:
  template.lf     the template with LF line ends, N MiB (default 64)
  template.crlf   the same template with CR LF line ends
  template.cpp    the same logical template in #ifdef / #if defined() syntax,
                  for unifdef; every environment condition is a symbol
  expected        what qondel writes for either template (CR LF line ends)
  run.json        the arguments, environment and unifdef options that give
                  the expected output
The same seed and size give the same bytes on every machine.
"""
import argparse
import json
import os
import random

DEFAULT_MB = 64       # corpus size when none is given
DEFAULT_SEED = 1983   # any fixed value; changing it changes every byte
MAX_DEPTH = 4         # deepest nesting of blocks
PIECE_MAX = 1022      # longest piece of a line qondel hands the filter
LONG_LINE_EVERY = 4000  # about one line in this many is a long one
# Shape of the conditional text, chosen so that 5-10 % of the lines are
# directives and about two thirds of the text is kept, as in a real template.
BLOCK_CHANCE = 0.035   # a top-level line opens a block
NEST_CHANCE = 0.025     # a line inside a block opens a nested one
INCLUDE_CHANCE = 0.004  # a top-level line is a directive qondel passes on
FIRST_BRANCH_LINES = (4, 20)  # lines of a block's first branch
OTHER_BRANCH_LINES = (3, 12)  # lines of an elif or else branch
ELIF_COUNTS = [0, 0, 1, 1, 2]  # elif branches of a block, drawn evenly
ELSE_CHANCE = 0.5       # a block has an else branch
NEGATE_CHANCE = 0.3     # a condition is negated ('ifn', 'elifn')
COMMENT_CHANCE = 0.1    # a condition's word list ends in a comment
UNSET_CHANCE = 0.08     # a '$' condition names a variable that is not set
# With --mostly-dropped: a top-level line opens a section for a system the
# run does not build for, this many lines long; with the rest of the text
# kept about half, about 90 % of the lines are dropped.
SECTION_CHANCE = 0.035
SECTION_LINES = (50, 250)

# Condition words by share: "def" lists, then '$' tests; the rest are
# "true" and "false".
DEF_SHARE = 0.45
ENV_SHARE = 0.40

# Names the command line defines, and names that stay undefined.
DEFINED = ['RELEASE', 'FAST', 'UNIX']
UNDEFINED = ['DEBUG', 'SMALL', 'LARGE', 'TRACE', 'WIN', 'DOS', 'GUI']

# The environment of every run; QB_UNSET is never set.
ENV = {
    'QB_CC': 'gcc-12',
    'QB_OS': 'linux',
    'QB_ARCH': 'x86_64',
    'QB_MODE': 'release',
    'QB_HOME': '/home/build/src',
}
UNSET_VAR = 'QB_UNSET'

# Wildcard patterns per variable, each with whether it matches the value
# the variable has in ENV.  The answers are stated here, worked out by
# hand, so that the generator needs no matcher of its own; the benchmark
# checks qondel's output against them before it times anything.
PATTERNS = {
    'QB_CC': [('gcc*', True), ('*gcc*', True), ('clang*', False),
              ('gcc-1?', True), ('g*c*-*2', True), ('cl*', False),
              ('*-13', False), ('icc', False), ('gcc-12', True),
              ('?cc*', True)],
    'QB_OS': [('linux', True), ('lin*', True), ('win*', False),
              ('*u?', True), ('dos', False), ('*n*x', True),
              ('l?n?x', True), ('os2', False)],
    'QB_ARCH': [('x86_64', True), ('x86*', True), ('*64', True),
                ('arm*', False), ('i?86', False), ('*_*', True),
                ('mips*', False), ('x86\\_64', True)],
    'QB_MODE': [('release', True), ('rel*', True), ('debug', False),
                ('d*g', False), ('*ea*e', True), ('*o*', False)],
    'QB_HOME': [('/home/*', True), ('*/src', True), ('\\*', False),
                ('/usr/*', False), ('*build*', True), ('/*/*/*', True)],
}

# Words for comments and file names.  None is a preprocessor keyword, so a
# '# word ...' comment never reads as a directive to unifdef.
WORDS = ('build object source network layer parser driver table module '
         'library output input buffer stream cache config target release '
         'debug profile test unit main helper common core util net disk '
         'file path name list tree graph queue state event timer clock '
         'memory heap page screen font image sound video print report').split()
DIRS = ['src', 'lib', 'net', 'ui', 'io', 'core', 'util', 'test']
FLAGS = ['-O2', '-Wall', '-Wextra', '-g', '-fPIC', '-DNDEBUG', '-pipe',
         '-march=native', '-fno-strict-aliasing', '-std=c11']
VARS = ['CFLAGS', 'LDFLAGS', 'OBJS', 'LIBS', 'SRCS', 'INCLUDES', 'DEFS',
        'TARGETS', 'CC', 'AR']


class Corpus:
    def __init__(self, seed, mostly_dropped=False):
        self.rng = random.Random(seed)
        self.mostly_dropped = mostly_dropped
        self.tpl = []      # template lines, without line ends
        self.cpp = []      # the translation's lines
        self.out = []      # expected output lines
        self.size = 0      # bytes of the LF template so far
        self.env_symbols = {}  # (var, patterns) -> (symbol, holds)

    # -- ordinary lines ---------------------------------------------------

    def words(self, lo, hi):
        return ' '.join(self.rng.choice(WORDS)
                        for _ in range(self.rng.randint(lo, hi)))

    def path(self, ext):
        r = self.rng
        return '%s/%s_%s%s' % (r.choice(DIRS), r.choice(WORDS),
                               r.choice(WORDS), ext)

    def text_line(self):
        r = self.rng
        # Cumulative shares of the kinds of ordinary line: compile commands
        # 22 %, echo commands 12 %, archive commands ending in a backslash
        # 6 %, rules 18 %, assignments 20 %, comments 12 %, blank lines 10 %.
        k = r.random()
        if k < 0.22:
            return '\t$(CC) $(CFLAGS) %s -c -o $@ $<' % ' '.join(
                r.sample(FLAGS, r.randint(0, 3)))
        if k < 0.34:
            return '\t@echo "%s"' % self.words(2, 6)
        if k < 0.40:
            return '\t$(AR) rcs $@ %s \\' % ' '.join(
                self.path('.o') for _ in range(r.randint(1, 4)))
        if k < 0.58:
            return '%s: %s' % (self.path('.o'), ' '.join(
                self.path(r.choice(['.c', '.h'])) for _ in range(r.randint(1, 4))))
        if k < 0.78:
            return '%s %s %s' % (r.choice(VARS), r.choice(['=', '+=', ':=', '?=']),
                                 ' '.join(r.sample(FLAGS, r.randint(1, 4))))
        if k < 0.90:
            return '# %s' % self.words(3, 10).capitalize()
        return ''

    def long_line(self):
        # Longer than a piece; no byte of it is '!', so no later piece is
        # taken for a directive.
        parts = ['SRCS +=']
        n = self.rng.randint(PIECE_MAX + 10, 3 * PIECE_MAX)
        while sum(len(p) + 1 for p in parts) < n:
            parts.append(self.path('.c'))
        return ' '.join(parts)

    def plain(self, live):
        line = (self.long_line() if self.rng.randrange(LONG_LINE_EVERY) == 0
                else self.text_line())
        self.emit(line, line, live)

    def emit(self, tpl, cpp, kept):
        self.tpl.append(tpl)
        self.cpp.append(cpp)
        self.size += len(tpl) + 1
        if kept:
            self.out.append(tpl)

    def directive(self, tpl, cpp):
        self.emit(tpl, cpp, False)

    # -- conditions -------------------------------------------------------

    def condition(self):
        """A condition word and what follows it: (qondel text, cpp
        expression, holds, single symbol or None)."""
        r = self.rng
        k = r.random()
        if k < DEF_SHARE:
            names = r.sample(DEFINED + UNDEFINED, r.choice([1, 1, 1, 2, 3]))
            sep = r.choice([' ', ' ', '\t', '  '])
            text = 'def' + sep + ' '.join(names)
            if r.random() < COMMENT_CHANCE:
                text += ' # %s' % self.words(1, 3)
            holds = any(n in DEFINED for n in names)
            expr = ' || '.join('defined(%s)' % n for n in names)
            return text, expr, holds, names[0] if len(names) == 1 else None
        if k < DEF_SHARE + ENV_SHARE:
            if r.random() < UNSET_CHANCE:
                var, pats, drawn = UNSET_VAR, (), []
            else:
                var = r.choice(sorted(ENV))
                drawn = r.sample(PATTERNS[var], r.choice([0, 1, 1, 1, 2, 3]))
                pats = tuple(p for p, _ in drawn)
            # A '$' condition with no pattern holds when the variable is set.
            holds = var in ENV and (
                not pats or any(matches for _, matches in drawn))
            key = (var, pats)
            if key not in self.env_symbols:
                self.env_symbols[key] = ('ENV_%d' % len(self.env_symbols), holds)
            symbol = self.env_symbols[key][0]
            text = '$' + var + ''.join(' ' + p for p in pats)
            if r.random() < COMMENT_CHANCE:
                text += ' # %s' % self.words(1, 3)
            return text, 'defined(%s)' % symbol, holds, symbol
        word = r.choice(['true', 'false'])
        return word, '1' if word == 'true' else '0', word == 'true', None

    def opening(self, keyword):
        """An 'if' or 'elif' line: (qondel line, cpp line, holds)."""
        r = self.rng
        text, expr, holds, single = self.condition()
        negated = r.random() < NEGATE_CHANCE
        if negated:
            holds = not holds
        gap = r.choice(['', '', '', ' ', '   ', '\t'])
        tpl = '!%s%s%s%s' % (gap, keyword, 'n' if negated else '', text)
        if keyword == 'if' and single is not None:
            cpp = '#%s %s' % ('ifndef' if negated else 'ifdef', single)
        else:
            cpp = '#%s %s' % (keyword, '!(%s)' % expr if negated else expr)
        return tpl, cpp, holds

    # -- blocks -----------------------------------------------------------

    def body(self, depth, live, lines):
        for _ in range(lines):
            if depth < MAX_DEPTH and self.rng.random() < NEST_CHANCE:
                self.block(depth + 1, live)
            else:
                self.plain(live)

    def block(self, depth, live):
        r = self.rng
        tpl, cpp, holds = self.opening('if')
        self.directive(tpl, cpp)
        selected = live and holds
        done = holds
        self.body(depth, selected, r.randint(*FIRST_BRANCH_LINES))
        for _ in range(r.choice(ELIF_COUNTS)):
            tpl, cpp, holds = self.opening('elif')
            self.directive(tpl, cpp)
            take = not done and holds
            done = done or holds
            self.body(depth, live and take, r.randint(*OTHER_BRANCH_LINES))
        if r.random() < ELSE_CHANCE:
            self.directive('!else', '#else')
            self.body(depth, live and not done, r.randint(*OTHER_BRANCH_LINES))
        self.directive('!endif', '#endif')

    def section(self):
        # A whole stretch for another system: dropped, nested blocks and all.
        name = self.rng.choice(UNDEFINED)
        self.directive('!ifdef %s' % name, '#ifdef %s' % name)
        self.body(1, False, self.rng.randint(*SECTION_LINES))
        self.directive('!endif', '#endif')

    def top(self):
        r = self.rng
        if self.mostly_dropped and r.random() < SECTION_CHANCE:
            self.section()
            return
        k = r.random()
        if k < INCLUDE_CHANCE:
            # A directive qondel does not know reaches the output.
            line = '!include %s' % self.path('.mk')
            self.emit(line, line, True)
        elif k < INCLUDE_CHANCE + BLOCK_CHANCE:
            self.block(1, True)
        else:
            self.plain(True)


def write(path, lines, end):
    with open(path, 'wb') as f:
        f.write(''.join(line + end for line in lines).encode('latin-1'))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('out_dir')
    ap.add_argument('--mb', type=float, default=DEFAULT_MB)
    ap.add_argument('--seed', type=int, default=DEFAULT_SEED)
    ap.add_argument('--mostly-dropped', action='store_true')
    args = ap.parse_args()

    target = int(args.mb * 1024 * 1024)
    c = Corpus(args.seed, args.mostly_dropped)
    while c.size < target:
        c.top()

    os.makedirs(args.out_dir, exist_ok=True)
    d = args.out_dir
    write(os.path.join(d, 'template.lf'), c.tpl, '\n')
    write(os.path.join(d, 'template.crlf'), c.tpl, '\r\n')
    write(os.path.join(d, 'template.cpp'), c.cpp, '\n')
    write(os.path.join(d, 'expected'), c.out, '\r\n')
    unifdef_opts = ['-t', '-k']
    unifdef_opts += ['-D' + n for n in DEFINED] + ['-U' + n for n in UNDEFINED]
    for symbol, holds in sorted(c.env_symbols.values()):
        unifdef_opts.append(('-D' if holds else '-U') + symbol)
    with open(os.path.join(d, 'run.json'), 'w') as f:
        json.dump({'args': DEFINED, 'env': ENV, 'unifdef': unifdef_opts,
                   'mb': args.mb, 'seed': args.seed,
                   'lines': len(c.tpl), 'kept': len(c.out),
                   'directives': sum(1 for t in c.tpl if t.startswith('!')),
                   'long_lines': sum(1 for t in c.tpl if len(t) > PIECE_MAX)},
                  f, indent=1)


if __name__ == '__main__':
    main()
