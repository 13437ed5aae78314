#!/usr/bin/env python3
"""Runs the golden cases in tests/cases against QONDEL.COM inside DOSBox.

Usage: run_cases.py QONDEL.COM [CASES_DIR]

All cases run in one headless DOSBox start: each case becomes a small batch
file that sets its variables, runs the program with its arguments and
redirections, records the exit status through ERRORLEVEL and unsets the
variables again.  The outputs are then compared byte for byte with the
expected files; the case format, the comparing and the report are those of
tests/golden.py.  Exits 0 when every case that DOS can express passes.

What DOS cannot express is skipped, with the reason printed:
  - an empty argument, or one with blanks, control bytes or a double quote
    (the command tail has no quoting; an unbalanced quote swallows the
    redirection), or with < > | (redirection and pipes);
  - arguments whose command tail would exceed the 126 bytes DOS passes;
  - a variable whose name is not all upper case (SET upper-cases names),
    holds '=' or special bytes, or whose value is empty (SET NAME= unsets),
    ends in a blank (SET drops trailing blanks) or holds control bytes,
    a double quote or < > |;
  - standard input a directory: DOS cannot redirect one (a DOS-only case
    has a failing read instead);
  - standard input closed: DOS cannot start a program so;
  - shared cases with standard output a full device: their expected error
    text is the host system's.  DOS-only cases with stdout-is `full` run
    with a simulated full disk (see witherr.S);
  - an expected exit status of 10 or more: the batch file tells apart
    the statuses 0 to 9 alone.
Standard error cannot be redirected in DOSBox's shell: the program is
started through WITHERR.COM (witherr.S, built here with the binutils),
which passes on its command tail and streams but puts standard error into
a file, so stderr is compared too (expected empty when the case has no
stderr file).

Besides a case's own variables, the environment holds those of DOSBox's
shell (PATH and COMSPEC).

Cases whose standard input is a character device are run twice, with the
console (no redirection at all) and with NUL: both must be refused.

DOS-only cases (tests/dos/cases, run after the shared ones) may give a file
`dos-tail` instead of `args`: the exact command tail, blanks included; and
a file `dos-read-fails`: every read of standard input then fails.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import golden  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CASES = os.path.join(HERE, "..", "cases")
DOS_CASES = os.path.join(HERE, "cases")

# Text bytes DOS passes to a program after its name: 127 minus the CR.
TAIL_MAX = 126
# Bytes the shell takes for itself on a command line.
SHELL_BYTES = set(b'"<>|')
# Exit statuses below this are recorded exactly; any higher one is recorded
# as this.
STATUS_CAP = 10
# Whole-run limit, only to catch a hang (a console read, a bad opcode):
# the run itself takes seconds.
DOSBOX_TIMEOUT_S = 300

DOSBOX_CONF = """\
[sdl]
output=surface
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[sblaster]
sbtype=none
[gus]
gus=false
[dos]
keyboardlayout=none
"""


def batch_escape(text):
    return text.replace(b"%", b"%%")


def plain_bytes(text):
    return all(0x20 < b and b not in SHELL_BYTES for b in text)


def check_args(args):
    for a in args:
        if a == b"":
            return "empty argument: a command tail cannot hold one"
        if not plain_bytes(a):
            return "argument %r: blanks, quotes and < > | cannot be passed" % a
    if len(b" " + b" ".join(args)) > TAIL_MAX:
        return "command tail longer than %d bytes" % TAIL_MAX
    return None


def check_env(env):
    for name, value in env:
        if name == b"" or name != name.upper() or not plain_bytes(name) \
                or b"=" in name:
            return "variable name %r: SET upper-cases names" % name
        if value == b"":
            return "variable %r set empty: SET NAME= unsets it" % name
        if value.endswith(b" "):
            return "value of %r ends in a blank: SET drops it" % name
        if not all(0x20 <= b and b not in SHELL_BYTES for b in value):
            return "value of %r holds bytes SET cannot take" % name
    return None


class Case(golden.Case):
    def __init__(self, prefix, folder, dos_only):
        super().__init__(folder)
        self.name = prefix + self.name
        self.dos_only = dos_only
        self.tail = self.file("dos-tail")
        self.read_fails = os.path.exists(os.path.join(folder, "dos-read-fails"))

    def skip_reason(self):
        if self.stdin_is == b"dir":
            return ("standard input a directory: DOS cannot redirect one"
                    " (dos/stdin-read-fails has a failing read)")
        if self.stdin_is == b"closed":
            return "standard input closed: DOS cannot start a program so"
        if self.stdin_is not in (b"", b"null", b"tty"):
            return "unknown stdin-is %r" % self.stdin_is
        if self.stdout_is == b"full" and not self.dos_only:
            return ("standard output full: the expected error text is the"
                    " host system's (dos/ has this case with DOS's)")
        if self.stdout_is not in (b"", b"full"):
            return "unknown stdout-is %r" % self.stdout_is
        if self.status >= STATUS_CAP:
            return ("exit status %d: the batch tells apart only 0 to %d"
                    % (self.status, STATUS_CAP - 1))
        if self.tail is not None:
            if len(self.tail) > TAIL_MAX or b"\r" in self.tail:
                return "dos-tail longer than %d bytes or holding CR" % TAIL_MAX
            return check_env(self.env)
        return check_args(self.args) or check_env(self.env)

    def runs(self):
        """(label, stdin redirection) for each way this case is run."""
        if self.stdin_is == b"":
            return [("", b" < %s.IN")]
        # A device on standard input: the console and NUL alike.
        return [(" (console)", b""), (" (< NUL)", b" < NUL")]


def case_batch(stem, case, stdin):
    """Batch file for one run: the status lands in STEM.ST."""
    out = [b"@ECHO OFF"]
    for name, value in case.env:
        out.append(b"SET " + name + b"=" + batch_escape(value))
    if case.tail is not None:
        tail = batch_escape(case.tail)
    else:
        tail = b"".join(b" " + batch_escape(a) for a in case.args)
    if case.stdout_is == b"full":
        helper = b"WITHFULL.COM"
    elif case.read_fails:
        helper = b"WITHRERR.COM"
    else:
        helper = b"WITHERR.COM"
    out.append(helper + tail + stdin.replace(b"%s", stem)
               + b" > " + stem + b".OUT")
    for level in range(STATUS_CAP, 0, -1):
        out.append(b"IF ERRORLEVEL %d GOTO S%d" % (level, level))
    # `IF ERRORLEVEL n ECHO x > F` would create F even when false, hence
    # the jumps.
    for level in range(0, STATUS_CAP + 1):
        out.append(b":S%d" % level)
        out.append(b"ECHO %d > %s.ST" % (level, stem))
        out.append(b"GOTO DONE")
    out.append(b":DONE")
    out.append(b"REN STDERR.TXT " + stem + b".ERR")
    for name, _ in case.env:
        out.append(b"SET " + name + b"=")
    return b"\r\n".join(out) + b"\r\n"


def build_witherr(work, target, fault):
    """Assembles the helper that gives the program a file for stderr and
    makes the stream `fault` names fail (see witherr.S)."""
    obj = os.path.join(work, "witherr.o")
    subprocess.run(["as", "--32", "--defsym", "FAULT=%d" % fault,
                    os.path.join(HERE, "witherr.S"), "-o", obj], check=True)
    subprocess.run(["ld", "-m", "elf_i386", "-Ttext=0x100", "--oformat",
                    "binary", "-e", "_start", obj, "-o", target], check=True)


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    program = argv[1]
    cases_dir = argv[2] if len(argv) == 3 else DEFAULT_CASES
    dosbox = shutil.which("dosbox")
    if dosbox is None:
        print("dosbox is not installed")
        return 2

    cases = []
    for folder, prefix in ((cases_dir, ""), (DOS_CASES, "dos/")):
        if os.path.isdir(folder):
            cases += golden.cases_in(
                folder, lambda p, pre=prefix: Case(pre, p, pre != ""))
    if not cases:
        print("no cases in %s" % cases_dir)
        return 2

    report = golden.Report()
    runs = []  # (stem, case, label)
    with tempfile.TemporaryDirectory(prefix="qondel-dos-") as work:
        drive = os.path.join(work, "drive")
        os.mkdir(drive)
        shutil.copyfile(program, os.path.join(drive, "QONDEL.COM"))
        for name, fault in (("WITHERR.COM", 0), ("WITHFULL.COM", 1),
                            ("WITHRERR.COM", 2)):
            build_witherr(work, os.path.join(drive, name), fault)
        master = [b"@ECHO OFF"]
        device_runs = []
        for case in cases:
            reason = case.skip_reason()
            if reason is not None:
                report.skip(case.name, reason)
                continue
            for label, stdin in case.runs():
                stem = b"C%d" % (len(runs) + 1)
                runs.append((stem, case, label))
                with open(os.path.join(drive, stem.decode() + ".IN"), "wb") as f:
                    f.write(case.input)
                with open(os.path.join(drive, stem.decode() + ".BAT"), "wb") as f:
                    f.write(case_batch(stem, case, stdin))
                # A wrongly read console hangs until the timeout: run those
                # last, so that a hang costs only them.
                (device_runs if stdin == b"" else master).append(b"CALL " + stem)
        master += device_runs
        with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
            f.write(b"\r\n".join(master) + b"\r\n")
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(DOSBOX_CONF)

        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   HOME=work)
        command = ["timeout", str(DOSBOX_TIMEOUT_S), dosbox, "-conf", conf,
                   "-c", "MOUNT C \"%s\"" % drive, "-c", "C:",
                   "-c", "CALL RUN.BAT", "-c", "EXIT"]
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            print("dosbox ended with status %d%s" % (
                result.returncode,
                " (timed out: a run hung)" if result.returncode == 124 else ""))

        for stem, case, label in runs:
            base = os.path.join(drive, stem.decode())
            status = golden.read(base + ".ST")
            report.result(case.name + label, golden.differences(
                case, golden.read(base + ".OUT"),
                None if status is None else int(status.strip()),
                golden.read(base + ".ERR")))
    failed = report.summary("dos")
    return 1 if failed or result.returncode != 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
