#!/usr/bin/env python3
"""editors/neovim/doc/qondel.txt is a help file Neovim reads: its tags are
made by :helptags without an error (a tag defined twice is one), and
:help opens it at the line of each tag its users are sent to.  Exits 77
(skipped) when there is no nvim: scripts/setup-deps.sh installs Debian's
neovim.

usage: neovim_help.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

# The tags the Lua module's header and the README send a user to.
TAGS = ['qondel', 'qondel-requirements', 'qondel-setup', 'qondel-options',
        'qondel-cmd', 'qondel-patterns', ':QondelBuild', 'QondelInactive']


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    nvim = shutil.which('nvim')
    if nvim is None:
        print('SKIP: no nvim on PATH (bash scripts/setup-deps.sh installs neovim)')
        return 77
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        doc = os.path.join(work, 'neovim', 'doc')
        shutil.copytree(os.path.join(sys.argv[1], 'editors', 'neovim', 'doc'), doc)
        out = os.path.join(work, 'found')
        commands = ['set rtp+=' + os.path.join(work, 'neovim'),
                    'helptags ' + doc]
        for tag in TAGS:
            commands += ['help ' + tag,
                         'call writefile([expand("%:t") . "\t" . getline(".")],'
                         ' "' + out + '", "a")']
        commands.append('qa!')
        script = os.path.join(work, 'script.vim')
        with open(script, 'w', encoding='utf-8') as f:
            f.write('\n'.join(commands) + '\n')
        args = [nvim, '--headless', '--clean', '-n', '-i', 'NONE', '-S', script]
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work,
                   XDG_DATA_HOME=work, XDG_STATE_HOME=work, XDG_CACHE_HOME=work)
        run = subprocess.run(args, stdin=subprocess.DEVNULL,
                             capture_output=True, env=env, timeout=60)
        errors = run.stderr.decode('utf-8', 'replace').strip()
        if run.returncode != 0 or errors:
            print('FAIL: nvim: status %d: %s' % (run.returncode, errors))
            failures += 1
        found = []
        if os.path.exists(out):
            with open(out, encoding='utf-8') as f:
                found = f.read().splitlines()
        for tag, line in zip(TAGS, found + [''] * len(TAGS)):
            ok = line.startswith('qondel.txt\t') and '*%s*' % tag in line
            print(('ok    ' if ok else 'FAIL  ') + ':help %s (%r)' % (tag, line))
            failures += not ok
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
