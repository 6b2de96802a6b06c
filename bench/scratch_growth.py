#!/usr/bin/env python3
"""How much a listing adds to the scratch file system while it runs.

    scratch_growth.py SCRATCH_ROOT BIN_DIR ARCHIVE...

Runs BIN_DIR/quillfern-list on the archives with TEMP=SCRATCH_ROOT, samples
the file system's used bytes every 2 ms, and prints the wall time, the peak
resident memory of the lister and the peak growth of the used bytes over
what was used before it started (other writers on that file system count
too: run it on a quiet machine).
"""

import os
import resource
import subprocess
import sys
import time


def used_bytes(path):
    st = os.statvfs(path)
    return (st.f_blocks - st.f_bfree) * st.f_frsize


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, bindir, archives = sys.argv[1], sys.argv[2], sys.argv[3:]
    env = dict(os.environ, TEMP=root, TMPDIR=root)
    before = used_bytes(root)
    peak = before
    start = time.monotonic()
    proc = subprocess.Popen([os.path.join(bindir, "quillfern-list")] + archives,
                            env=env, stdout=subprocess.DEVNULL)
    while proc.poll() is None:
        peak = max(peak, used_bytes(root))
        time.sleep(0.002)
    wall = time.monotonic() - start
    rss_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print("wall %.2f s, peak RSS %.1f MB, scratch growth at most %d KB, exit %d"
          % (wall, rss_kb / 1024, (peak - before) // 1024, proc.returncode))
    return 0


if __name__ == "__main__":
    sys.exit(main())
