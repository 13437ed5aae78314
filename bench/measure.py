#!/usr/bin/env python3
"""Measures qondel against `limit`, copy, cat and unifdef; prints the table.

usage: measure.py --build DIR --corpus DIR [--dropped-corpus DIR]
                  [--small-corpus DIR] [--rounds N] [--startup-rounds N]
                  [--micro] [--hyperfine-runs N]

Every command reads its input file on standard input and writes standard
output to a file.  First each command runs once and its output is checked
byte for byte (qondel and unifdef against the expected makefile, limit
against the CR LF template, copy and cat against their input, qondel-check against no
output at all: its findings go to standard error, which is thrown away); a
wrong output ends the script with status 1.  Then the commands run in rounds, each round every
command once in a rotating order, so that all of them see the same machine.
A run's cost is the CPU time of its whole process (user + system, from
wait4); the table shows the median of the rounds and the largest peak RSS.
Timings are reported, never asserted.
"""
import argparse
import datetime
import json
import math
import os
import platform
import shutil
import statistics
import subprocess
import sys

MB = 1024 * 1024  # the table's MB is 2^20 bytes

# The targets qondel is held to, reported next to what was measured.
# CPU time over limit's on the same input, per row: about what moving the
# bytes costs (cat takes 0.3 x limit, but copies inside the kernel; the
# copy row shows what reading and writing them alone cost).
LIMIT_RATIO_MAX = {
    'qondel, LF input': 0.45,
    'qondel, CR LF input': 0.55,
    'qondel, mostly dropped, LF input': 0.25,
    'qondel-check, LF input': 1.0,
}
# qondel-reduce's CPU time over qondel's on the same template.
REDUCE_QONDEL_MAX = 2.0
UNIFDEF_SPEEDUP_MIN = 5  # unifdef CPU time over qondel's
RSS_FLAT_MAX = 1.10      # peak RSS at 64 MB over that at 1 MB (qondel and
                         # qondel-check with no options read as they go)
RSS_CAT_MAX = 1.2        # qondel peak RSS over cat's
STARTUP_CAT_MAX = 1.5    # qondel on empty input over cat on empty input
WILD_DOUBLE_MAX = 2.3    # wild_match time when the text doubles
# Below this corpus size process start-up outweighs the filtering, so the
# ratios say little (CI's 1 MB run only shows that everything works).
SMALLEST_FAIR_MB = 16


SPAWN = None  # the spawn helper, set in main


def run_once(argv, stdin_path, stdout_path, env, quiet=False):
    """Runs one process; returns (exit status, CPU seconds, peak RSS KiB).
    With `quiet` its standard error is thrown away."""
    out = subprocess.run([SPAWN, stdin_path, stdout_path] + argv, env=env,
                         check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL if quiet else None
                         ).stdout.split()
    return int(out[0]), float(out[1]), int(out[2])


class Command:
    def __init__(self, name, argv, stdin_path, expected, ok_status=(0,),
                 quiet=False, limit=None, then=None):
        self.name = name
        self.argv = argv
        self.stdin_path = stdin_path
        self.expected = expected  # path of the exact expected output
        self.ok_status = ok_status
        self.quiet = quiet  # standard error thrown away
        self.limit = limit  # name of the limit row on the same kind of input
        # A command whose output, given this one's output as its input, is
        # the expected output (qondel after qondel-reduce); None: this
        # one's output is.
        self.then = then
        self.input_bytes = os.path.getsize(stdin_path)
        self.cpu = []
        self.rss = []


def check(cmd, out_path, env):
    status, _, _ = run_once(cmd.argv, cmd.stdin_path, out_path, env,
                            cmd.quiet)
    if status not in cmd.ok_status:
        sys.exit('%s: exit status %d' % (cmd.name, status))
    if cmd.then is not None:
        # The promise on the corpus: qondel makes the same makefile from the
        # reduced template.
        then_out = out_path + '.then'
        status, _, _ = run_once(cmd.then, out_path, then_out, env)
        if status != 0:
            sys.exit('%s: then exit status %d' % (cmd.name, status))
        os.replace(then_out, out_path)
    with open(out_path, 'rb') as got, open(cmd.expected, 'rb') as want:
        if got.read() != want.read():
            sys.exit('%s: output differs from %s' % (cmd.name, cmd.expected))


def measure(cmds, rounds, out_path, env):
    # One unmeasured round warms the page cache and the binaries.
    for c in cmds:
        run_once(c.argv, c.stdin_path, out_path, env, c.quiet)
    for r in range(rounds):
        for i in range(len(cmds)):
            c = cmds[(i + r) % len(cmds)]
            status, cpu, rss = run_once(c.argv, c.stdin_path, out_path, env,
                                        c.quiet)
            if status not in c.ok_status:
                sys.exit('%s: exit status %d' % (c.name, status))
            c.cpu.append(cpu)
            c.rss.append(rss)


def median_cpu(c):
    return statistics.median(c.cpu)


def micro(build, quick):
    """Runs the micro-benchmarks; returns their median times in ns."""
    exe = os.path.join(build, 'bench', 'qondel_micro')
    args = [exe, '--benchmark_format=json',
            '--benchmark_repetitions=%d' % (2 if quick else 5),
            '--benchmark_report_aggregates_only=true']
    if quick:
        args.append('--benchmark_min_time=0.01')
    out = subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout
    times = {}
    for b in json.loads(out)['benchmarks']:
        if b.get('aggregate_name') == 'median':
            scale = {'ns': 1, 'us': 1e3, 'ms': 1e6}[b['time_unit']]
            times[b['run_name']] = b['cpu_time'] * scale
    return times


def hyperfine(cmds, runs, env):
    """Wall-clock cross-check of the same commands with hyperfine."""
    exe = shutil.which('hyperfine')
    if exe is None or runs <= 0:
        return None
    json_path = '/tmp/qondel-bench-hyperfine.json'
    # unifdef exits 1 when it changed something: -i lets that pass.
    argv = [exe, '--style', 'none', '-i', '--warmup', '1', '--runs', str(runs),
            '--export-json', json_path]
    for c in cmds:
        argv += ['-n', c.name, "%s < '%s' > /tmp/qondel-bench-hf.out" % (
            ' '.join("'%s'" % a for a in c.argv), c.stdin_path)]
    subprocess.run(argv, check=True, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(json_path) as f:
        return {r['command']: (r['mean'], r['stddev'] or 0.0)
                for r in json.load(f)['results']}


def verdict(ok):
    return 'met' if ok else 'NOT met'


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--build', required=True)
    ap.add_argument('--corpus', required=True)
    ap.add_argument('--dropped-corpus',
                    help='corpus whose template drops about 90 %% of its lines')
    ap.add_argument('--small-corpus', help='1 MB corpus for the flat-RSS check')
    ap.add_argument('--rounds', type=int, default=11)
    ap.add_argument('--startup-rounds', type=int, default=301)
    ap.add_argument('--hyperfine-runs', type=int, default=0)
    ap.add_argument('--micro', action='store_true')
    ap.add_argument('--quick', action='store_true',
                    help='short micro-benchmarks: only that they run')
    args = ap.parse_args()
    global SPAWN
    SPAWN = os.path.abspath(os.path.join(args.build, 'bench', 'spawn'))

    with open(os.path.join(args.corpus, 'run.json')) as f:
        run = json.load(f)
    env = dict(run['env'])
    env['PATH'] = os.environ.get('PATH', '/usr/bin:/bin')
    env['LC_ALL'] = 'C'
    corpus = lambda name: os.path.join(args.corpus, name)
    qondel = [os.path.abspath(os.path.join(args.build, 'qondel'))] + run['args']
    check_argv = [os.path.abspath(os.path.join(args.build, 'qondel-check'))
                  ] + run['args']
    # Everything the run knows, as qondel-reduce's assumptions: every name
    # and variable decided, so that it does the most work.
    reduce_argv = [os.path.abspath(os.path.join(args.build, 'qondel-reduce')),
                   '-k', '--constants']
    for name in run['args']:
        reduce_argv += ['-D', name]
    for var, value in sorted(run['env'].items()):
        reduce_argv += ['-s', '%s=%s' % (var, value)]
    limit = [os.path.abspath(os.path.join(args.build, 'bench', 'limit'))]
    copy = [os.path.abspath(os.path.join(args.build, 'bench', 'copy'))]
    cat = [shutil.which('cat')]
    unifdef = [shutil.which('unifdef')] + run['unifdef']
    work = '/tmp/qondel-bench-work'
    os.makedirs(work, exist_ok=True)
    out_path = os.path.join(work, 'out')
    lf_expected = os.path.join(work, 'expected.lf')
    with open(corpus('expected'), 'rb') as f, open(lf_expected, 'wb') as g:
        g.write(f.read().replace(b'\r\n', b'\n'))
    nothing = os.path.join(work, 'empty')
    open(nothing, 'wb').close()

    cmds = [
        Command('qondel, LF input', qondel, corpus('template.lf'),
                corpus('expected')),
        Command('qondel, CR LF input', qondel, corpus('template.crlf'),
                corpus('expected'), limit='limit, CR LF input'),
    ]
    if args.dropped_corpus:
        with open(os.path.join(args.dropped_corpus, 'run.json')) as f:
            drun = json.load(f)
        dropped = lambda name: os.path.join(args.dropped_corpus, name)
        cmds += [
            Command('qondel, mostly dropped, LF input', qondel[:1] + drun['args'],
                    dropped('template.lf'), dropped('expected'),
                    limit='limit, mostly dropped, LF input'),
        ]
    cmds += [
        # Exit status 1: the template draws warnings (its long lines).
        Command('qondel-check, LF input', check_argv, corpus('template.lf'),
                nothing, ok_status=(0, 1), quiet=True),
        # Exit status 1: it removes what the run decides.
        Command('qondel-reduce, LF input', reduce_argv, corpus('template.lf'),
                corpus('expected'), ok_status=(0, 1), then=qondel),
        Command('limit, LF input', limit, corpus('template.lf'),
                corpus('template.crlf')),
        Command('limit, CR LF input', limit, corpus('template.crlf'),
                corpus('template.crlf'), limit='limit, CR LF input'),
    ]
    if args.dropped_corpus:
        cmds.append(Command('limit, mostly dropped, LF input', limit,
                            dropped('template.lf'), dropped('template.crlf'),
                            limit='limit, mostly dropped, LF input'))
    cmds += [
        # Reads and writes the bytes unchanged: the least any filter pays.
        Command('read and write only', copy, corpus('template.lf'),
                corpus('template.lf')),
        Command('cat into a file', cat, corpus('template.lf'),
                corpus('template.lf')),
        # unifdef exits 1 when it changed something, as it does here.
        Command('unifdef, same template', unifdef, corpus('template.cpp'),
                lf_expected, ok_status=(0, 1)),
    ]
    for c in cmds:
        check(c, out_path, env)
    measure(cmds, args.rounds, out_path, env)
    by = {c.name: c for c in cmds}

    small = None
    if args.small_corpus:
        with open(os.path.join(args.small_corpus, 'run.json')) as f:
            srun = json.load(f)
        small = Command('qondel, LF input, small corpus',
                        qondel[:1] + srun['args'],
                        os.path.join(args.small_corpus, 'template.lf'),
                        os.path.join(args.small_corpus, 'expected'))
        small_check = Command('qondel-check, LF input, small corpus',
                              check_argv[:1] + srun['args'],
                              os.path.join(args.small_corpus, 'template.lf'),
                              nothing, ok_status=(0, 1), quiet=True)
        check(small, out_path, env)
        check(small_check, out_path, env)
        measure([small, small_check], args.rounds, out_path, env)

    start = [Command('qondel, empty input', qondel, nothing, nothing),
             Command('cat, empty input', cat, nothing, nothing)]
    for c in start:
        check(c, out_path, env)
    measure(start, args.startup_rounds, out_path, env)

    # -- the table --------------------------------------------------------
    lf_limit = median_cpu(by['limit, LF input'])
    crlf_limit = median_cpu(by['limit, CR LF input'])
    cat_cpu = median_cpu(by['cat into a file'])
    base = lambda c: median_cpu(by[c.limit]) if c.limit else lf_limit
    print('qondel benchmark, %s, %s, %s; corpus %.0f MB (%d lines, %d '
          'directives, %d longer than 1,022 bytes); median of %d interleaved '
          'rounds' % (datetime.date.today().isoformat(), platform.machine(),
                      '%d cores' % os.cpu_count(), run['mb'], run['lines'],
                      run['directives'], run['long_lines'], args.rounds))
    if args.dropped_corpus:
        print('mostly dropped corpus: %d lines, %d kept (%.1f %% dropped)' % (
            drun['lines'], drun['kept'],
            100.0 * (1 - drun['kept'] / drun['lines'])))
    print()
    print('| command | CPU s | MB/s | × limit | × cat | peak RSS KiB |')
    print('|---|---:|---:|---:|---:|---:|')
    for c in cmds:
        cpu = median_cpu(c)
        print('| %s | %.4f | %.0f | %.2f | %.2f | %d |' % (
            c.name, cpu, c.input_bytes / MB / cpu if cpu > 0 else 0,
            cpu / base(c), cpu / cat_cpu, max(c.rss)))
    print()
    print('| start-up (empty input) | CPU ms | peak RSS KiB |')
    print('|---|---:|---:|')
    for c in start:
        print('| %s | %.3f | %d |' % (c.name, 1000 * median_cpu(c), max(c.rss)))
    print()

    q_lf = median_cpu(by['qondel, LF input'])
    q_rss = max(by['qondel, LF input'].rss + by['qondel, CR LF input'].rss)
    cat_rss = max(by['cat into a file'].rss)
    print('Targets (reported, not asserted%s):' % (
        '; on so small a corpus start-up outweighs the work'
        if run['mb'] < SMALLEST_FAIR_MB else ''))
    for name, most in LIMIT_RATIO_MAX.items():
        if name in by:
            c = by[name]
            r = median_cpu(c) / base(c)
            print('  %-34s %.2f  (<= %.2f: %s)' % (
                name + ' / limit:', r, most, verdict(r <= most)))
    r = median_cpu(by['qondel-reduce, LF input']) / q_lf
    print('  qondel-reduce / qondel:       %.1f  (<= %.1f: %s)' % (
        r, REDUCE_QONDEL_MAX, verdict(r <= REDUCE_QONDEL_MAX)))
    r = median_cpu(by['unifdef, same template']) / q_lf
    print('  unifdef / qondel:             %.1f  (>= %d: %s)' % (
        r, UNIFDEF_SPEEDUP_MIN, verdict(r >= UNIFDEF_SPEEDUP_MIN)))
    if small is not None:
        r = q_rss / max(small.rss)
        print('  qondel peak RSS, %.0f MB / %.0f MB input: %d / %d KiB = %.2f  '
              '(<= %.2f: %s)' % (run['mb'], srun['mb'], q_rss, max(small.rss),
                                 r, RSS_FLAT_MAX, verdict(r <= RSS_FLAT_MAX)))
        c_rss = max(by['qondel-check, LF input'].rss)
        r = c_rss / max(small_check.rss)
        print('  qondel-check peak RSS, %.0f MB / %.0f MB input: %d / %d KiB = '
              '%.2f  (<= %.2f: %s)' % (run['mb'], srun['mb'], c_rss,
                                       max(small_check.rss), r, RSS_FLAT_MAX,
                                       verdict(r <= RSS_FLAT_MAX)))
    r = q_rss / cat_rss
    print('  qondel / cat peak RSS:        %.2f  (<= %.1f: %s)' % (
        r, RSS_CAT_MAX, verdict(r <= RSS_CAT_MAX)))
    r = median_cpu(start[0]) / median_cpu(start[1])
    print('  qondel / cat start-up CPU:    %.2f  (<= %.1f: %s)' % (
        r, STARTUP_CAT_MAX, verdict(r <= STARTUP_CAT_MAX)))

    if args.micro:
        times = micro(args.build, args.quick)
        print()
        print('Micro-benchmarks (median CPU ns per call):')
        for name, ns in times.items():
            if name.startswith('BM_WildWorst'):
                continue
            print('  %-45s %8.1f' % (name.replace('BM_', ''), ns))
        for pattern in ('alternating', 'stars_first'):
            sizes = sorted(int(k.rsplit('/', 1)[1]) for k in times
                           if k.startswith('BM_WildWorst/%s/' % pattern))
            row = ['%d B: %.0f ns' % (n, times['BM_WildWorst/%s/%d' % (
                pattern, n)]) for n in sizes]
            steps = [times['BM_WildWorst/%s/%d' % (pattern, b)] /
                     times['BM_WildWorst/%s/%d' % (pattern, a)]
                     for a, b in zip(sizes, sizes[1:])]
            # The growth over all sizes at once, by a least-squares fit of
            # log time against log length: one noisy size cannot sway it.
            xs = [math.log2(n) for n in sizes]
            ys = [math.log2(times['BM_WildWorst/%s/%d' % (pattern, n)])
                  for n in sizes]
            mx, my = statistics.mean(xs), statistics.mean(ys)
            slope = (sum((x - mx) * (y - my) for x, y in zip(xs, ys)) /
                     sum((x - mx) ** 2 for x in xs))
            print('  wild_match worst case, %s: %s' % (pattern, ', '.join(row)))
            print('    time when the text doubles: %s step by step; %.2f '
                  'fitted over all sizes  (<= %.1f: %s)' % (
                      ', '.join('%.2f' % s for s in steps), 2 ** slope,
                      WILD_DOUBLE_MAX, verdict(2 ** slope <= WILD_DOUBLE_MAX)))

    hf = hyperfine(cmds, args.hyperfine_runs, env)
    if hf:
        print()
        print('Wall clock, hyperfine (%d runs each, mean ± sd):' %
              args.hyperfine_runs)
        for name, (mean, sd) in hf.items():
            print('  %-28s %.4f s ± %.4f' % (name, mean, sd))


if __name__ == '__main__':
    main()
