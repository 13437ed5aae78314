#!/usr/bin/env python3
"""Runs the golden cases against qondel.exe under wine, headless.

Usage: run_cases.py [--crlf] QONDEL.EXE [CASES_DIR ...]
With --crlf the program writes the system's own line ends (qondel-check):
each LF of the expected stdout and stderr is then CR LF on Windows.
Default: the shared cases in tests/cases, then the Windows-only cases in
tests/win/cases.  Exits 0 when every case that Windows can express passes
byte for byte (stdout, stderr and exit status).

The run makes its own wine prefix under /tmp, starts a persistent
wineserver, runs every case, then stops the wineserver and removes the
prefix (it is about 700 MB).  A case is one `wine qondel.exe ARGS...` with
its input on standard input; the case format and the comparing and
reporting are those of tests/golden.py.

How the cases reach Windows:
  - Arguments and variable values are bytes in the case, but Windows hands
    a program its command line and environment in the ANSI code page (1252
    in this prefix).  The runner passes each byte string as the characters
    it stands for in that code page, so the program receives the case's
    exact bytes, as when a user types them on a Windows console.
  - Besides a case's own variables, the program sees those wine sets up
    (windir, PATH, TEMP, ...) and the few the run itself needs (WINEPREFIX,
    WINEDEBUG, LANG).  Wine lets its registry's system variables override
    the caller's; the runner removes from the registry the ones a case sets
    (OS, for one), as a user's `set OS=...` would override it on Windows.
  - A case whose standard input is the null device runs twice: with the
    host's /dev/null and with Windows' NUL (through cmd).  One whose input
    is a terminal runs with a pseudo-terminal (wine's console) and with CON
    (through cmd).  Both must be refused.

What Windows cannot express is skipped, with the reason printed:
  - standard input a directory: Windows cannot redirect one (the
    Windows-only case stdin-dir reads one through wine, whose read failure
    carries Windows' own reason text);
  - standard input closed: Windows' shell cannot start a program so;
  - an argument, variable name or value with a byte that has no character
    in code page 1252;
  - a variable the case sets that wine still replaces or drops (PATH, TEMP,
    HOME, PWD, ...) or that the wine run needs itself;
  - a shared case whose template asks for a variable the case leaves unset
    but that wine's environment always holds (exact case).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import golden  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED_CASES = os.path.normpath(os.path.join(HERE, "..", "cases"))
WIN_CASES = os.path.join(HERE, "cases")

# The ANSI code page of a wine prefix run with LANG=C.UTF-8.
ANSI_CODE_PAGE = "cp1252"
# Making the prefix; only to catch a hang (it takes about 10 s).
BOOT_TIMEOUT_S = 300
# Registry keys whose values wine lays over the caller's environment.
ENV_REGISTRY_KEYS = (
    r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager"
    r"\Environment",
    r"HKEY_CURRENT_USER\Environment",
    r"HKEY_CURRENT_USER\Volatile Environment",
)
# System variables that wine itself needs to start programs: never removed.
WINE_NEEDS = {"PATH", "PATHEXT", "SYSTEMROOT", "WINDIR", "WINSYSDIR",
              "COMSPEC", "TEMP", "TMP"}
# A directive that looks a variable up: '!', blanks, "if" or "elif", an
# optional 'n', '$' and the name (bytes above 0x20).
ENV_DIRECTIVE = re.compile(rb"^![ \t]*(?:el)?ifn?\$([\x21-\xff]+)", re.M)


def to_host(text):
    """The bytes to give wine so that Windows hands the program `text`, or
    None when code page 1252 has no character for one of its bytes."""
    try:
        return text.decode(ANSI_CODE_PAGE).encode("utf-8")
    except UnicodeDecodeError:
        return None


class Case(golden.Case):
    def __init__(self, folder, win_only):
        super().__init__(folder)
        self.win_only = win_only

    def asked_names(self):
        """Variable names the template looks up, as the filter would read
        them (CRs dropped, nothing after a Ctrl-Z)."""
        text = self.input.split(b"\x1a")[0].replace(b"\r", b"")
        return set(ENV_DIRECTIVE.findall(text))


class Wine:
    """A throwaway wine prefix with a persistent wineserver."""

    def __init__(self):
        self.prefix = tempfile.mkdtemp(prefix="qondel-wine-", dir="/tmp")
        self.base_env = {
            b"PATH": os.environb.get(b"PATH", b"/usr/bin:/bin"),
            b"WINEPREFIX": os.fsencode(self.prefix),
            b"WINEDEBUG": b"-all",
            b"LANG": b"C.UTF-8",
        }
        self.cmd_dir = os.path.join(self.prefix, "drive_c", "qondel")

    def tool(self, args, extra_env=None):
        """Runs one of wine's own programs.  Its output goes to files, not
        pipes: the services wineboot starts inherit them and live on."""
        env = dict(self.base_env)
        env.update(extra_env or {})
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.run(args, stdin=subprocess.DEVNULL, env=env,
                                  stdout=out, stderr=err,
                                  timeout=BOOT_TIMEOUT_S)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(args, proc.returncode,
                                               out.read(), err.read())

    def start(self, env_names):
        # Without a persistent server every run's pipes stay open for the
        # server's linger time after the program has ended.
        subprocess.run(["wineserver", "-p"], env=self.base_env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=BOOT_TIMEOUT_S,
                       check=True)
        # No Mono or Gecko: nothing here needs them.
        boot = self.tool(["wine", "wineboot", "--init"],
                         {b"WINEDLLOVERRIDES": b"mscoree,mshtml="})
        if boot.returncode != 0:
            raise RuntimeError("wineboot failed: %r" % boot.stderr[-400:])
        removable = sorted(n for n in env_names
                           if n.decode("latin-1").upper() not in WINE_NEEDS)
        if removable:
            reg = ["REGEDIT4", ""]
            for key in ENV_REGISTRY_KEYS:
                reg.append("[%s]" % key)
                reg.extend('"%s"=-' % n.decode("latin-1") for n in removable)
                reg.append("")
            path = os.path.join(self.prefix, "drive_c", "unset.reg")
            with open(path, "w", encoding="latin-1") as f:
                f.write("\r\n".join(reg))
            done = self.tool(["wine", "regedit", "/s", "C:\\unset.reg"])
            if done.returncode != 0:
                raise RuntimeError("regedit failed: %r" % done.stderr[-400:])
        os.makedirs(self.cmd_dir)

    def environment(self, extra_env):
        """The variables a program sees when `extra_env` is given to wine,
        as (name, value) pairs in the order of the block."""
        got = self.tool(["wine", "cmd", "/c", "set"], extra_env)
        pairs = []
        for line in got.stdout.split(b"\r\n"):
            if b"=" in line[1:]:
                i = line.index(b"=", 1)
                pairs.append((line[:i], line[i + 1:]))
        return pairs

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.base_env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=BOOT_TIMEOUT_S)
        shutil.rmtree(self.prefix, ignore_errors=True)


def survey(wine, cases):
    """Which variable names a case may set, and which wine always sets.

    One run of cmd's `set` with every name the cases set, each given a value
    of its own: a name reaches the program when its value comes back
    unchanged.  Every other name in the block is wine's own."""
    names = sorted({name for case in cases for name, _ in case.env})
    markers = {name: b"qondel-probe-%d" % i for i, name in enumerate(names)}
    seen = wine.environment({n: m for n, m in markers.items()
                             if to_host(n) is not None})
    passed = {n for n, m in markers.items() if seen.count((n, m)) == 1}
    wine_own = {n for n, v in seen if markers.get(n) != v}
    return passed, wine_own


def why_skipped(case, wine, passed, wine_own):
    if case.stdin_is == b"dir" and not case.win_only:
        return "Windows cannot redirect a directory to standard input"
    for flag, arg in zip(case.args, case.args[1:]):
        if flag == b"-f" and os.path.isdir(
                os.path.join(os.fsencode(case.folder), arg)):
            return "Windows opens no directory as a file to read"
    if case.stdin_is == b"closed":
        return "Windows' shell cannot start a program with standard input closed"
    for arg in case.args:
        if to_host(arg) is None:
            return "argument %r: a byte with no character in code page 1252" \
                % arg
    for name, value in case.env:
        if name in wine.base_env:
            return "variable %r: the wine run needs it itself" % name
        if to_host(name) is None or to_host(value) is None:
            return "variable %r: a byte with no character in code page " \
                "1252" % name
        if name not in passed:
            return "variable %r: wine replaces or drops it" % name
    if not case.win_only:
        own = case.asked_names() - {name for name, _ in case.env}
        for name in sorted(own & wine_own):
            return "variable %r: wine's environment always holds it" % name
    return None


def check_one(wine, exe, case, stdin_kind):
    """Runs the case once and compares; returns what went wrong.
    `stdin_kind` is 'input', 'null', 'tty', 'dir', 'nul' (Windows' NUL
    through cmd) or 'con' (the console through cmd)."""
    env = dict(wine.base_env)
    for name, value in case.env:
        env[to_host(name)] = to_host(value)
    args = [to_host(a) for a in case.args]
    through_con = stdin_kind == "con"
    if stdin_kind in ("nul", "con"):
        # cmd takes one command line; the cases run this way have only
        # plain arguments (checked by the caller).
        line = b"qondel.exe %s< %s" % (b"".join(a + b" " for a in args),
                                      stdin_kind.upper().encode())
        command = [b"wine", b"cmd", b"/c", line]
        cwd = wine.cmd_dir
        # cmd's own standard input: NUL is opened by cmd, while CON is
        # the terminal that wine makes cmd's console.
        stdin_kind = "null" if stdin_kind == "nul" else "tty"
    else:
        command = [b"wine", os.fsencode(exe)] + args
        # In the case's folder, which is never empty: an argument such as
        # '*' would be replaced by its files if the runtime expanded it.
        cwd = case.folder
    problems = golden.check(command, case, env, stdin_kind, cwd)
    if problems and through_con:
        # Now and then, on a loaded machine, wine's console under cmd loses
        # what the program wrote to its redirected standard error: such a
        # run is tried once more, and the retry is told.
        print("retry %s [stdin con]: %s" % (case.name, "; ".join(problems)))
        problems = golden.check(command, case, env, stdin_kind, cwd)
    return problems


def stdin_kinds(case):
    """The ways of giving the case its standard input on Windows."""
    if case.stdin_is == b"null":
        kinds = ["null", "nul"]
    elif case.stdin_is == b"tty":
        kinds = ["tty", "con"]
    elif case.stdin_is == b"dir":
        return ["dir"]
    else:
        return ["input"]
    # Through cmd only when its command line can carry the arguments as
    # they stand.
    if not all(re.fullmatch(rb"[A-Za-z0-9_.-]+", a) for a in case.args):
        kinds = kinds[:1]
    return kinds


def main():
    argv = sys.argv[1:]
    crlf = argv[:1] == ["--crlf"]
    if crlf:
        argv = argv[1:]
    if not argv:
        sys.exit(__doc__)
    exe = os.path.abspath(argv[0])
    if len(argv) > 1:
        folders = [(os.path.abspath(f), os.path.abspath(f) == WIN_CASES)
                   for f in argv[1:]]
    else:
        folders = [(SHARED_CASES, False), (WIN_CASES, True)]
    cases = [case for folder, win_only in folders
             for case in golden.cases_in(folder,
                                         lambda p, w=win_only: Case(p, w))]
    if crlf:
        # Windows ends the lines of messages and listings in CR LF.
        # --fix writes the template's own bytes, whose line ends stay.
        for case in cases:
            if b"--fix" not in case.args:
                case.stdout = case.stdout.replace(b"\n", b"\r\n")
            case.stderr = case.stderr.replace(b"\n", b"\r\n")

    wine = Wine()
    report = golden.Report()
    try:
        wine.start({name for case in cases for name, _ in case.env})
        shutil.copy(exe, os.path.join(wine.cmd_dir, "qondel.exe"))
        passed, wine_own = survey(wine, cases)
        for case in cases:
            label = ("win/" if case.win_only else "") + case.name
            reason = why_skipped(case, wine, passed, wine_own)
            if reason is not None:
                report.skip(label, reason)
                continue
            report.result(label, [
                "[stdin %s] %s" % (kind, problem)
                for kind in stdin_kinds(case)
                for problem in check_one(wine, exe, case, kind)])
    finally:
        wine.stop()
    sys.exit(report.summary("windows"))


if __name__ == "__main__":
    main()
