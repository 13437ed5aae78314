#!/usr/bin/env python3
"""A line that holds what several rules look at is fixed as its author meant
it, or not at all.

usage: check_fix_lines.py QONDEL QONDEL_CHECK

Each case is a template whose line under test holds what more than one
rule looks at (an upper-case keyword with a DOS path, '*', '?', a '!'
before a name, a comma list, indentation, a make tool's comparison) and
the builds it was written for, each with the lines the author meant
qondel to write in it.  For each:
  - qondel-check --fix rewrites the line, and checking the fixed template
    reports nothing on the lines it rewrote;
  - qondel, given the fixed template, writes in every build exactly the
    lines the author meant;
  - or, where the case says none can be had, no fix is offered and a note
    on the finding says why.
"""
import os
import subprocess
import sys
import tempfile

HANG_TIMEOUT = 60  # seconds; only to catch a hang

# (what it is, template, [(names, environment, lines meant)], fixable
# [, the builds qondel-check is given]): fixable is True, or False where no
# line says what the author meant, or 'note' where a rule's fix was refused,
# which a note on the finding says.  A block's lines are fixed together or
# not at all: where the first line gets no fix, no line of the template
# does.  Without builds, qondel-check checks
# the one build of the environment it is run in.
# The blocks' bodies are single words, so that "the lines meant" is the
# set of body words qondel writes.
CASES = [
    ('upper-case keyword, DOS path, CR LF',
     b'!IF$INCLUDE C:\\BC\\INCLUDE\r\nINC\r\n!ENDIF\r\n',
     [([], {'INCLUDE': 'C:\\BC\\INCLUDE'}, [b'INC']),
      ([], {'INCLUDE': 'D:\\OTHER'}, [])], True),
    ('upper-case keyword, a path with *',
     b'!IF$LIB C:\\LIB\\*.LIB\nLIBS\n!ENDIF\n',
     [([], {'LIB': 'C:\\LIB\\MATH.LIB'}, [b'LIBS']),
      ([], {'LIB': 'C:\\LIB\\*.LIB'}, [b'LIBS']),
      ([], {'LIB': 'D:\\LIB\\MATH.LIB'}, [])], True),
    ('upper-case keyword, a path with ?',
     b'!IF$P C:\\A?B\nP\n!ENDIF\n',
     [([], {'P': 'C:\\AxB'}, [b'P']), ([], {'P': 'C:AxB'}, [])], True),
    ('upper-case keyword, a name with !',
     b'!IFDEF !WIN32\nNOTWIN\n!ENDIF\n',
     [(['WIN32'], {}, []), ([], {}, [b'NOTWIN'])], True),
    ('indented, negated twice',
     b'  !IFNDEF !A\nA\n  !ENDIF\n',
     [(['A'], {}, [b'A']), ([], {}, [])], True),
    ('indented, upper-case keywords',
     b'  !IFDEF FAST\nF\n  !ENDIF\n',
     [(['FAST'], {}, [b'F']), ([], {}, [])], True),
    ('indented, a DOS path',
     b'  !if$CC C:\\CC\nCC\n  !endif\n',
     [([], {'CC': 'C:\\CC'}, [b'CC']), ([], {'CC': 'C:CC'}, [])], True),
    ('upper-case elseif, DOS path',
     b'!ifdef X\nX\n!ELSEIF$OS C:\\DOS\nDOS\n!endif\n',
     [(['X'], {'OS': 'C:\\DOS'}, [b'X']), ([], {'OS': 'C:\\DOS'}, [b'DOS']),
      ([], {'OS': 'C:\\UNIX'}, [])], True),
    ('a make tool\'s comparison, upper case, DOS path',
     b'!IF "$(OS)" == "C:\\DOS"\nDOS\n!ENDIF\n',
     [([], {'OS': 'C:\\DOS'}, [b'DOS']), ([], {'OS': 'C:\\UNIX'}, [])], True),
    ('a blank before the condition word, DOS path',
     b'!if $OS C:\\X\nX\n!endif\n',
     [([], {'OS': 'C:\\X'}, [b'X']), ([], {'OS': 'C:X'}, [])], True),
    ('upper case, text after !ENDIF',
     b'!ifdef FAST\nF\n!ENDIF FAST\n',
     [(['FAST'], {}, [b'F']), ([], {}, [])], True),
    ('a misspelt keyword, a blank before the condition word, DOS path',
     b'!ifdef X\nX\n!eslif $P C:\\Y\nY\n!endif\n',
     [(['X'], {'P': 'C:\\Y'}, [b'X']), ([], {'P': 'C:\\Y'}, [b'Y']),
      ([], {'P': 'C:Y'}, [])], True),
    ('upper-case keyword, a value near the pattern, two builds',
     b'!IF$OS Dos\nDOS\n!ENDIF\n',
     [([], {'OS': 'DOS'}, [b'DOS']), ([], {'OS': 'UNIX'}, [])], True,
     ['--build=OS=DOS', '--build=OS=UNIX']),
    ('upper-case keyword, a value near the pattern, one build',
     b'!IF$OS Dos\nDOS\n!ENDIF\n',
     [([], {'OS': 'DOS'}, [b'DOS'])], True, ['--build=OS=DOS']),
    ('upper-case keyword, a value near the pattern, each build otherwise',
     b'!IF$OS Dos\nDOS\n!ENDIF\n', [], 'note',
     ['--build=OS=DOS', '--build=OS=dos']),
    ('upper-case keyword, a DOS path near the value',
     b'!IF$INCLUDE c:\\bc\\include\nI\n!ENDIF\n',
     [([], {'INCLUDE': 'C:\\BC\\INCLUDE'}, [b'I']),
      ([], {'INCLUDE': 'D:\\X'}, [])], True,
     ['--build=INCLUDE=C:\\BC\\INCLUDE', '--build=INCLUDE=D:\\X']),
    ('upper-case keyword, a path with * near the value',
     b'!IF$LIB C:\\LIB\\*.Lib\nL\n!ENDIF\n', [], 'note',
     ['--build=LIB=C:\\LIB\\MATH.LIB', '--build=LIB=D:\\X']),
    ('upper-case keyword, a path with ? near the value',
     b'!IF$P C:\\A?b\nP\n!ENDIF\n', [], 'note',
     ['--build=P=C:\\AxB', '--build=P=Q']),
    ('a comma list, upper case, a name with !',
     b'!IFDEF A, !B\nAB\n!ENDIF\n', [], False),
    ('upper case, a name too long for qondel',
     b'!IFDEF ' + b'N' * 80 + b'\nN\n!ENDIF\n', [], 'note'),
    ('upper case, a name too long for qondel, an !ELSE',
     b'!IFDEF ' + b'N' * 40 + b'\nN\n!ELSE\nO\n!ENDIF\n', [], 'note'),
    ('upper case, a variable no build sets, two builds',
     b'!IF$COMPILR "gcc"\nG\n!ELSE\nO\n!ENDIF\n', [], 'note',
     ['--build=COMPILER=gcc', '--build=COMPILER=clang']),
    ('upper case, a name too long for qondel, around a block qondel reads',
     b'!IFDEF ' + b'N' * 40 + b'\n!ifdef B\nB\n!endif\n!ENDIF\n', [], 'note'),
]


def run(binary, args, text, env=None):
    return subprocess.run([os.fsencode(binary)] + args, input=text,
                          capture_output=True, timeout=HANG_TIMEOUT, env=env)


def changed_lines(before, after):
    a, b = before.split(b'\n'), after.split(b'\n')
    assert len(a) == len(b), 'a fix changed the number of lines'
    return [i + 1 for i, (x, y) in enumerate(zip(a, b)) if x != y]


def main():
    qondel, check = sys.argv[1], sys.argv[2]
    failed = 0
    for case in CASES:
        what, text, builds, fixable = case[:4]
        given = case[4] if len(case) > 4 else []
        problems = []
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 't.tpl')
            with open(path, 'wb') as f:
                f.write(text)
            fixed = run(check, ['-f', path, '--fix'] + given, b'').stdout
            lines = changed_lines(text, fixed)
            if fixable is not True:
                told = run(check, ['-f', path] + given, b'').stderr
                # The line under test is the first, which opens the block.
                if lines:
                    problems.append('a fix was offered: %r' % fixed)
                if fixable == 'note' and b'no fix is offered' not in told:
                    problems.append('no note says why: %r' % told)
            elif not lines:
                problems.append('no fix was offered')
            else:
                with open(path, 'wb') as f:
                    f.write(fixed)
                again = run(check, ['-f', path] + given, b'').stderr
                for n in lines:
                    at = (path + ':%d:' % n).encode()
                    if at in again:
                        problems.append('the fixed line %d draws: %r' % (n, again))
            for names, env, meant in builds:
                environment = dict(os.environ)
                environment.update(env)
                for name in ('INCLUDE', 'LIB', 'P', 'CC', 'OS'):
                    if name not in env:
                        environment.pop(name, None)
                out = run(qondel, names, fixed, environment).stdout
                got = [w.rstrip(b'\r') for w in out.split(b'\n')
                       if w.strip() and not w.startswith(b'!')]
                if got != meant:
                    problems.append('build %r %r: qondel wrote %r, meant %r'
                                    % (names, env, got, meant))
        if problems:
            failed += 1
            print('FAIL %s:\n  %s' % (what, '\n  '.join(problems)))
        else:
            print('ok %s' % what)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
