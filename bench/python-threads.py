#!/usr/bin/python3
"""The qelprt module's side of bench/batch-vs-pool.sh --python: the reports of every record
under DIR made by a pool of threads in one process, as a researcher's script would make them.

    PYTHONPATH=build/python bench/python-threads.py -j N [--formats DIGITS] -o OUTDIR DIR

Each record is read and printed (OUTDIR/<path below DIR>.pdf) by qelprt.read and qelprt.report
in a concurrent.futures.ThreadPoolExecutor of N threads; the report is made with the GIL
released.
"""
import argparse
import os
import sys
import warnings
from concurrent.futures import ThreadPoolExecutor

import qelprt


def render(job, formats):
    header, output = job
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return qelprt.report(qelprt.read(header), formats=formats, out=output)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-j", type=int, required=True)
    parser.add_argument("--formats", default="012345")
    parser.add_argument("-o", required=True)
    parser.add_argument("dir")
    args = parser.parse_args()
    jobs = []
    for folder, _, files in sorted(os.walk(args.dir)):
        for f in sorted(files):
            if f.endswith(".hea"):
                below = os.path.relpath(os.path.join(folder, f[:-4]), args.dir)
                jobs.append((os.path.join(folder, f), os.path.join(args.o, below + ".pdf")))
    with ThreadPoolExecutor(args.j) as pool:
        done = sum(1 for _ in pool.map(lambda job: render(job, args.formats), jobs))
    print(f"python-threads: {done} of {len(jobs)} reports written to {args.o}")
    return 0 if done == len(jobs) else 1


if __name__ == "__main__":
    sys.exit(main())
