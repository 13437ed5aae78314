#!/usr/bin/env python3
"""Runs tests/lsp_neovim.lua in a headless Neovim against qondel-check
--lsp, on a copy of the example template.  Exits 77 (skipped) when there is
no nvim: scripts/setup-deps.sh installs Debian's neovim.

usage: lsp_neovim.py QONDEL-CHECK SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    program, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    nvim = shutil.which("nvim")
    if nvim is None:
        print("SKIP: no nvim on PATH (bash scripts/setup-deps.sh installs neovim)")
        return 77
    with tempfile.TemporaryDirectory() as work:
        for name in ("makefile.tpl", "makefile.builds"):
            shutil.copy(os.path.join(source, "examples", name), work)
        env = dict(os.environ, QONDEL_CHECK=program, QONDEL_DIR=work,
                   QONDEL_EDITORS=os.path.join(source, "editors"),
                   HOME=work, XDG_CONFIG_HOME=work, XDG_DATA_HOME=work,
                   XDG_STATE_HOME=work, XDG_CACHE_HOME=work)
        script = os.path.join(source, "tests", "lsp_neovim.lua")
        # Generous: only to catch a hang.
        run = subprocess.run(
            [nvim, "--headless", "--clean", "-n", "-i", "NONE",
             "-c", "luafile " + script],
            stdin=subprocess.DEVNULL, capture_output=True, env=env, cwd=work,
            timeout=120)
    sys.stdout.write(run.stderr.decode("utf-8", "replace"))
    passed = b"neovim: all checks passed" in run.stderr
    if run.returncode != 0 or not passed:
        print("FAIL: nvim exited with %d" % run.returncode)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
