"""The golden case format, read the same way by every runner.

A case is a folder of plain files:
  input      the template, given on standard input
  args       optional: the arguments, one per line, exact bytes
  env        optional: the environment, NAME=VALUE per line; nothing else is set
  stdout     the exact bytes expected on standard output
  status     optional: the expected exit status (default 0)
  stderr     optional: the exact bytes expected on standard error (default: none)
  stdin-is   optional: 'null' (the null device), 'dir' (a directory) or 'tty'
             (a terminal) on standard input instead of the template
  stdout-is  optional: 'full' (a device that is always full) as standard output
A platform's runner may know a few more files of its own.
"""
import os


def read(path, default=None):
    """A file's bytes, or `default` when it is not there."""
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return default


def lines_of(data):
    """Lines of an args or env file, exact bytes, without their LF.  A file
    that is there but empty holds one empty line."""
    if data is None:
        return []
    if data.endswith(b'\n'):
        data = data[:-1]
    return data.split(b'\n')


class Case:
    """One case folder, read whole."""

    def __init__(self, folder):
        self.folder = folder
        self.name = os.path.basename(os.path.normpath(folder))
        self.args = lines_of(self.file('args'))
        self.env = [tuple(line.partition(b'=')[::2])
                    for line in lines_of(self.file('env'))]
        self.input = self.file('input', b'')
        self.stdout = self.file('stdout', b'')
        self.stderr = self.file('stderr', b'')
        self.status = int(self.file('status', b'0').strip())
        self.stdin_is = self.file('stdin-is', b'').strip()
        self.stdout_is = self.file('stdout-is', b'').strip()

    def file(self, name, default=None):
        return read(os.path.join(self.folder, name), default)


def close_all(opened):
    """Closes the files and descriptors a run opened for its streams."""
    for f in opened:
        if isinstance(f, int):
            os.close(f)
        else:
            f.close()


def show(data):
    return repr(data if len(data) <= 400 else data[:400] + b'...')


def differences(case, out, status, err):
    """What a run's standard output, status and standard error got wrong,
    each as a line of text; empty when the run is right."""
    failures = []
    if out != case.stdout:
        failures.append('stdout differs:\n  want %s\n  got  %s'
                        % (show(case.stdout), show(out)))
    if status != case.status:
        failures.append('status: want %d, got %d' % (case.status, status))
    if err != case.stderr:
        failures.append('stderr differs:\n  want %s\n  got  %s'
                        % (show(case.stderr), show(err)))
    return failures
