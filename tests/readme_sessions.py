#!/usr/bin/env python3
"""Replays every terminal session that README.md shows and compares it with
what the built programs print now.

usage: readme_sessions.py README BUILD_DIR [--accept]

A session is a ```console block: lines that begin with '$ ' are commands,
the lines after each command are its standard output and standard error
together.  The commands of a block run in order in one shell, as a newcomer
runs them right after the README's build: from the top of a copy of the
repository's examples/ with build/ standing for BUILD_DIR, with the
system's PATH alone (the build is not installed) and no other environment.
What a session writes lands in the copy.  With --accept each block's output lines are rewritten from this
run, for review before committing (after a deliberate change of a message).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HANG_TIMEOUT = 60  # seconds; only to catch a hang
BLOCK = re.compile(r'^```console\n(.*?)^```$', re.M | re.S)
MARK = '\x1ereadme-session-command'


def replay(commands, root, build):
    """The session as the shell prints it, run in a fresh copy of the
    README's folder as the README's build leaves it."""
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(os.path.join(root, 'examples'),
                        os.path.join(work, 'examples'))
        os.symlink(os.path.abspath(build), os.path.join(work, 'build'))
        return replay_in(commands, work)


def replay_in(commands, root):
    """The session as the shell prints it: each command, then its output."""
    script = ['exec 2>&1', '__status=0']
    for command in commands:
        # Each command sees the status of the one before it, as at a prompt.
        script += ["printf '%s\\n' " + "'" + MARK + "'",
                   '(exit $__status); ' + command + '; __status=$?']
    env = {'PATH': '/usr/local/bin:/usr/bin:/bin', 'LC_ALL': 'C'}
    result = subprocess.run(['bash', '-c', '\n'.join(script)], cwd=root,
                            env=env, stdout=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, timeout=HANG_TIMEOUT)
    outputs = result.stdout.decode().split(MARK + '\n')[1:]
    return ''.join('$ ' + c + '\n' + o for c, o in zip(commands, outputs))


def main():
    args = sys.argv[1:]
    accept = args[2:] == ['--accept']
    if len(args) != 2 and not accept:
        sys.exit(__doc__)
    readme, build = args[0], args[1]
    root = os.path.dirname(os.path.abspath(readme))
    with open(readme, encoding='utf-8') as f:
        text = f.read()
    failed = 0
    pieces, last = [], 0
    for block in BLOCK.finditer(text):
        shown = block.group(1)
        commands = [line[2:] for line in shown.splitlines()
                    if line.startswith('$ ')]
        if not commands:
            sys.exit('README: a console block with no command:\n' + shown)
        now = replay(commands, root, build)
        pieces += [text[last:block.start(1)], now]
        last = block.end(1)
        if now != shown and not accept:
            failed += 1
            print('README shows:\n' + shown + '\nthe programs print:\n' + now)
    if accept:
        with open(readme, 'w', encoding='utf-8') as f:
            f.write(''.join(pieces) + text[last:])
        print('rewrote the sessions of', readme)
        return
    if failed:
        print(failed, 'session(s) differ; after a deliberate change, rerun',
              'with --accept and review the diff of', readme)
        sys.exit(1)
    print('every README session reproduces')


if __name__ == '__main__':
    main()
