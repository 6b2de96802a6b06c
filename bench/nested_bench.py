#!/usr/bin/env python3
"""Archives within archives: what listing through them costs, side by side.

    nested_bench.py [--bin build/bin] [--base-bin OTHER/bin] [--runs N]
                    [--wars 200] [--jars 30] [--scratch /dev/shm] [--bombs]

Makes WARS .war files of JARS jars each (and the same jars as files of their
own) under --scratch (tmpfs; the listing's own scratch folder goes there
too), then times quillfern-list, the order turning round from run to run:

  wars        the wars without --nested
  jars        every jar given as an archive of its own
  nested      the wars with --nested=1 (each jar listed inside its war)

and prints median, min and max wall seconds and peak resident memory, and
nested / (wars + jars) of each run (median, min, max), which should stay at
or below 1.25. With --base-bin a second build is timed in the same runs,
each of its steps beside the same step of the first.

With --bombs it also times the hostile inner archives of the nested tests
(a 42.zip-like bomb of 16 copies at --nested=3 and 8, an overlap bomb
inside a zip, a zip that holds itself): each must end in under a second
and 256 MB.
"""
import argparse
import io
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'listing'))


def jar_bytes(rng, n):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for i in range(20):
            z.writestr('com/example/p%d/C%d_%d.class' % (i % 4, n, i), rng.randbytes(200) + bytes(1800))
    return out.getvalue()


def make(root, wars, jars):
    rng = random.Random(7)
    os.makedirs(os.path.join(root, 'wars'))
    os.makedirs(os.path.join(root, 'jars'))
    for w in range(wars):
        with zipfile.ZipFile(os.path.join(root, 'wars', 'app%03d.war' % w), 'w', zipfile.ZIP_STORED) as z:
            z.writestr('WEB-INF/web.xml', b'<web-app/>')
            for j in range(jars):
                data = jar_bytes(rng, j)
                z.writestr('WEB-INF/lib/lib%02d.jar' % j, data)
                with open(os.path.join(root, 'jars', 'w%03d-lib%02d.jar' % (w, j)), 'wb') as f:
                    f.write(data)


def timed(cmd, env):
    out = subprocess.run(['/usr/bin/time', '-f', '%e %M'] + cmd, env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=False)
    seconds, kb = out.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(kb)


def summary(values, unit=''):
    return 'median %.3f%s  min %.3f  max %.3f' % (statistics.median(values), unit, min(values), max(values))


def bench_wars(builds, root, args, env):
    make(root, args.wars, args.jars)
    steps = ['wars', 'jars', 'nested']
    times = {(b, s): [] for b in builds for s in steps}
    memory = {(b, s): 0 for b in builds for s in steps}
    ratios = {b: [] for b in builds}
    for run in range(args.runs):
        order = steps[run % 3:] + steps[:run % 3]
        for step in order:
            for b in (list(builds) if run % 2 == 0 else list(builds)[::-1]):
                args_ = ['--nested=1'] if step == 'nested' else []
                folder = os.path.join(root, 'jars' if step == 'jars' else 'wars')
                seconds, kb = timed([builds[b], '--quiet'] + args_ + [folder], env)
                times[(b, step)].append(seconds)
                memory[(b, step)] = max(memory[(b, step)], kb)
        for b in builds:
            ratios[b].append(times[(b, 'nested')][-1] / (times[(b, 'wars')][-1] + times[(b, 'jars')][-1]))
    for b in builds:
        for step in steps:
            print('%-5s %-7s %s s  peak %d MB' % (b, step, summary(times[(b, step)]), memory[(b, step)] // 1024))
        print('%-5s nested / (wars + jars): %s' % (b, summary(ratios[b])))
    if len(builds) == 2:
        per_run = [n / o for n, o in zip(times[('new', 'nested')], times[('old', 'nested')])]
        print('nested, new / old: %s' % summary(per_run))


def bench_bombs(builds, root, args, env):
    import make_nested
    from zip_quine import zip_quine
    files = {
        'bomb42 x16': make_nested.bomb(16, 5, 1088 << 20),
        'overlap inside': make_nested.zip_bytes([('ok.txt', b'fine\n'), ('inner/bomb.zip', make_nested.overlapping_zip())]),
        'holds itself': zip_quine(b'quine.zip'),
    }
    cases = [('bomb42 x16', 3), ('bomb42 x16', 8), ('overlap inside', 8), ('holds itself', 8)]
    times = {(b, c): [] for b in builds for c in cases}
    memory = {(b, c): 0 for b in builds for c in cases}
    for name, data in files.items():
        with open(os.path.join(root, name.replace(' ', '_') + '.zip'), 'wb') as f:
            f.write(data)
    for run in range(args.runs):
        for case in cases:
            for b in (list(builds) if run % 2 == 0 else list(builds)[::-1]):
                path = os.path.join(root, case[0].replace(' ', '_') + '.zip')
                seconds, kb = timed([builds[b], '--quiet', '--nested=%d' % case[1], path], env)
                times[(b, case)].append(seconds)
                memory[(b, case)] = max(memory[(b, case)], kb)
    for case in cases:
        for b in builds:
            print('%-5s %-15s depth %d  %s s  peak %d MB' % (b, case[0], case[1], summary(times[(b, case)]),
                                                          memory[(b, case)] // 1024))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', default='build/bin')
    ap.add_argument('--base-bin', help='a second build to time beside the first (reported as "old")')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--wars', type=int, default=200)
    ap.add_argument('--jars', type=int, default=30)
    ap.add_argument('--scratch', default='/dev/shm')
    ap.add_argument('--bombs', action='store_true', help='time the hostile inner archives instead')
    args = ap.parse_args()
    builds = {'new': os.path.abspath(os.path.join(args.bin, 'quillfern-list'))}
    if args.base_bin:
        builds['old'] = os.path.abspath(os.path.join(args.base_bin, 'quillfern-list'))
    root = tempfile.mkdtemp(prefix='qf-nestbench-', dir=args.scratch)
    try:
        env = dict(os.environ, TEMP=os.path.join(root, 'temp'))
        os.makedirs(env['TEMP'])
        (bench_bombs if args.bombs else bench_wars)(builds, root, args, env)
    finally:
        shutil.rmtree(root)


if __name__ == '__main__':
    main()
