#!/usr/bin/env python3
"""qondel-merge's cost against GNU diff's.

Eight makefiles of N lines (10,000 by default), the first a random
makefile and each other one with 2 % of its lines differing (changed,
added or removed); qondel-merge merges the eight, GNU diff aligns each of
the seven against the first.  Prints the CPU time (user + system, the best
of the rounds) of each, their ratio, qondel-merge's peak memory, and the
same at other sizes to show how the cost grows.

usage: bench/merge_bench.py QONDEL_MERGE [--lines N] [--rounds N] [--sizes N,N,...]
"""
import argparse
import os
import random
import resource
import subprocess
import sys
import tempfile

WORDS = ['zap', 'crc', 'huff', 'lzw', 'io', 'dos', 'win', 'main', 'util', 'arc']


def random_line(rng, n):
    kind = rng.random()
    w = rng.choice(WORDS) + str(rng.randrange(n))
    if kind < 0.1:
        return ''
    if kind < 0.2:
        return '# %s %s' % (w, rng.choice(WORDS))
    if kind < 0.4:
        return '%s.obj: %s.c %s.h' % (w, w, rng.choice(WORDS))
    if kind < 0.6:
        return '\t$(CC) $(CFLAGS) -c %s.c' % w
    if kind < 0.7:
        return 'OBJS%d = %s.obj \\' % (rng.randrange(n), w)
    if kind < 0.8:
        return '  %s.obj' % w
    return '%s = -%s %s' % (w.upper(), rng.choice(WORDS), w)


def family(lines, files, share, seed):
    rng = random.Random(seed)
    base = [random_line(rng, lines) for _ in range(lines)]
    out = ['\n'.join(base) + '\n']
    for _ in range(files - 1):
        mine = list(base)
        for _ in range(int(lines * share)):
            at = rng.randrange(len(mine))
            op = rng.random()
            if op < 0.6:
                mine[at] = random_line(rng, lines)
            elif op < 0.8:
                mine.insert(at, random_line(rng, lines))
            else:
                del mine[at]
        out.append('\n'.join(mine) + '\n')
    return out


def measure(command):
    """CPU seconds (user + system) and peak memory in KiB of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execv(command[0], command)
    _, status, usage = os.wait4(pid, 0)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    del before, after
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def run_size(merge, diff, lines, rounds, place):
    texts = family(lines, 8, 0.02, lines)
    paths = []
    for i, t in enumerate(texts):
        p = os.path.join(place, 'makefile.%d' % i)
        with open(p, 'w') as f:
            f.write(t)
        paths.append(p)
    merge_cmd = [merge]
    for i, p in enumerate(paths):
        merge_cmd += ['--build=B%d' % i, p]
    best_merge, best_diff, peak = None, None, 0
    for _ in range(rounds):
        cpu, rss, code = measure(merge_cmd)
        if code != 0:
            sys.exit('qondel-merge failed with status %d' % code)
        best_merge = cpu if best_merge is None else min(best_merge, cpu)
        peak = max(peak, rss)
        total = 0.0
        for p in paths[1:]:
            cpu, _, code = measure([diff, paths[0], p])
            if code not in (0, 1):
                sys.exit('diff failed with status %d' % code)
            total += cpu
        best_diff = total if best_diff is None else min(best_diff, total)
    template = subprocess.run(merge_cmd, capture_output=True).stdout
    return best_merge, best_diff, peak, template.count(b'\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('merge')
    ap.add_argument('--lines', type=int, default=10000)
    ap.add_argument('--rounds', type=int, default=5)
    ap.add_argument('--sizes', default='2500,5000,10000,20000,40000')
    a = ap.parse_args()
    diff = subprocess.run(['sh', '-c', 'command -v diff'], capture_output=True,
                          text=True).stdout.strip()
    with tempfile.TemporaryDirectory() as place:
        m, d, peak, tlines = run_size(a.merge, diff, a.lines, a.rounds, place)
        print('8 makefiles of %d lines, 2 %% differing per build:' % a.lines)
        print('  qondel-merge  %.3f s CPU, peak %.1f MB, template %d lines' %
              (m, peak / 1024, tlines))
        print('  diff x 7      %.3f s CPU' % d)
        print('  ratio         %.2f' % (m / d if d else float('inf')))
        print('growth (lines: qondel-merge CPU s, per 1,000 lines, peak MB):')
        for n in [int(x) for x in a.sizes.split(',') if x]:
            m, d, peak, _ = run_size(a.merge, diff, n, max(1, a.rounds // 2), place)
            print('  %6d: %.3f s  %.4f s  %.1f MB   (diff x 7: %.3f s)' %
                  (n, m, m / n * 1000, peak / 1024, d))


if __name__ == '__main__':
    main()
