#!/usr/bin/env python3
"""Archives within archives: what listing through them costs, side by side.

    nested_bench.py [--bin build/bin] [--runs N] [--wars 200] [--jars 30]

Makes WARS .war files of JARS jars each (and the same jars as files of their
own) on /dev/shm, then times quillfern-list, the order turning round from
run to run:

  wars        the wars without --nested
  jars        every jar given as an archive of its own
  nested      the wars with --nested=1 (each jar listed inside its war)

and prints median, min and max wall seconds and peak resident memory, and
nested / (wars + jars), which should stay at or below 1.25.
"""
import argparse
import io
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import zipfile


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', default='build/bin')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--wars', type=int, default=200)
    ap.add_argument('--jars', type=int, default=30)
    args = ap.parse_args()
    lister = os.path.abspath(os.path.join(args.bin, 'quillfern-list'))
    root = tempfile.mkdtemp(prefix='qf-nestbench-', dir='/dev/shm')
    try:
        make(root, args.wars, args.jars)
        env = dict(os.environ, TEMP=os.path.join(root, 'temp'))
        os.makedirs(env['TEMP'])
        tools = {
            'wars': [lister, '--quiet', os.path.join(root, 'wars')],
            'jars': [lister, '--quiet', os.path.join(root, 'jars')],
            'nested': [lister, '--quiet', '--nested=1', os.path.join(root, 'wars')],
        }
        times = {name: [] for name in tools}
        memory = {name: 0 for name in tools}
        names = list(tools)
        for run in range(args.runs):
            for name in names[run % 3:] + names[:run % 3]:
                seconds, kb = timed(tools[name], env)
                times[name].append(seconds)
                memory[name] = max(memory[name], kb)
        for name in names:
            t = times[name]
            print('%-7s median %.3f s  min %.3f  max %.3f  peak %d MB' %
                  (name, statistics.median(t), min(t), max(t), memory[name] // 1024))
        ratio = statistics.median(times['nested']) / (statistics.median(times['wars'])
                                                       + statistics.median(times['jars']))
        print('nested / (wars + jars) = %.2f' % ratio)
    finally:
        shutil.rmtree(root)


if __name__ == '__main__':
    main()
