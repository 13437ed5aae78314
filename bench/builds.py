#!/usr/bin/env python3
"""Measures qondel-check on one build against several builds of a template.

usage: builds.py --check PATH --template FILE [--spawn PATH] [--builds N]
                 [--rounds N]

For each output (--matrix, --format=json, --format=sarif, --html) the
checker runs with one build and with N builds (default 3) of the template;
each run's cost is the CPU time of its whole process (user + system, as
the spawn helper's wait4 tells it), the median of the rounds (one build
and N builds take turns round by round), and its peak RSS.  The table
shows both, and the ratio of N builds' CPU time over one build's against
N, and the peak RSS against 16 MB.  Timings are reported, never asserted.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

MB = 1024 * 1024
RSS_MAX_MB = 16  # several builds are checked as they are read

# The builds: the names and variables of the corpus's run, and two more
# that take other branches.
BUILDS = ['--build=RELEASE FAST UNIX QB_CC=gcc-12 QB_OS=linux QB_ARCH=x86_64',
          '--build=DEBUG WIN QB_OS=windows QB_CC=cl',
          '--build=RELEASE UNIX QB_ARCH=arm64 -QB_CC']

OUTPUTS = {
    'matrix': ['--matrix'],
    'json': ['--format=json'],
    'sarif': ['--format=sarif'],
    'html': ['--html={tmp}/page.html'],
}


def run_once(spawn, argv, stdin_path, tmp):
    """Runs the checker once; returns (CPU seconds, peak RSS KiB).

    The checker is started by the small static `spawn` helper, so that
    neither this script's memory nor its pre-exec work counts in the
    checker's peak RSS and CPU time (the kernel counts both in a child's).
    """
    argv = [a.replace('{tmp}', tmp) for a in argv]
    with open(os.devnull, 'wb') as null:
        got = subprocess.run([spawn, stdin_path, os.path.join(tmp, 'out')] + argv,
                             stdout=subprocess.PIPE, stderr=null, check=True)
    code, cpu, rss = got.stdout.split()[:3]
    if int(code) not in (0, 1):
        sys.exit('%s: exit status %s' % (' '.join(argv), code))
    return float(cpu), int(rss)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--check', required=True)
    ap.add_argument('--template', required=True)
    ap.add_argument('--spawn', help='the spawn helper (default: bench/spawn '
                    'in the build folder of --check)')
    ap.add_argument('--builds', type=int, default=3)
    ap.add_argument('--rounds', type=int, default=3)
    args = ap.parse_args()
    spawn = args.spawn or os.path.join(os.path.dirname(args.check), 'bench',
                                       'spawn')
    size = os.path.getsize(args.template) / MB
    builds = (BUILDS * args.builds)[:args.builds]
    print('qondel-check, %.0f MB template, 1 build against %d builds'
          % (size, args.builds))
    print('%-8s %10s %10s %8s %10s %10s' % ('output', 'CPU 1', 'CPU N',
                                            'N/1', 'RSS 1 MB', 'RSS N MB'))
    worst = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, opts in OUTPUTS.items():
            # One build and N builds take turns round by round, so that a
            # while of a busier machine falls on both alike.
            runs = {'1': [], 'N': []}
            for _ in range(args.rounds):
                for label, b in (('1', builds[:1]), ('N', builds)):
                    argv = [args.check] + opts + b
                    runs[label].append(run_once(spawn, argv, args.template, tmp))
            got = {label: (statistics.median(r[0] for r in rs),
                           max(r[1] for r in rs) / 1024)
                   for label, rs in runs.items()}
            ratio = got['N'][0] / got['1'][0] if got['1'][0] else 0
            worst = max(worst, got['N'][1])
            print('%-8s %9.2fs %9.2fs %8.2f %10.1f %10.1f' % (
                name, got['1'][0], got['N'][0], ratio, got['1'][1], got['N'][1]))
    print('targets: N/1 at most %d, RSS at most %d MB (largest: %.1f MB)'
          % (args.builds, RSS_MAX_MB, worst))


if __name__ == '__main__':
    main()
