#!/usr/bin/python3
"""The plotting side of bench/batch-vs-pool.sh: 12-lead ECG pages drawn with matplotlib by a
pool of warm worker processes, as a hand-written batch would make them.

    bench/plot-pool.py -j N [--pages P] -o OUTDIR DIR

Each of the N workers imports matplotlib once, then draws record after record: an A4 portrait
page per record found under DIR (P pages in one PDF, OUTDIR/<path below DIR>.pdf), a millimetre grid, the twelve leads as 12x1 traces at
25 mm/s and 10 mm/mV, and a header of text. The WFDB records (format 16, as the test records
are) are read by the small reader below; numpy is the only other module.
"""
import argparse
import multiprocessing
import os
import re
import sys

PAGE_W, PAGE_H = 210.0, 297.0  # mm, A4 portrait
GRID_X, GRID_Y, GRID_W, GRID_H = 10.0, 110.0, 190.0, 150.0  # the traces' grid, mm
SPEED, GAIN = 25.0, 10.0  # mm/s, mm/mV

plt = None  # matplotlib.pyplot, imported by each worker once


def read_record(header):
    """The record's name, rate and leads (name, samples in mV) from a WFDB header whose signals
    are in format 16 (with a byte offset, frames interleaved)."""
    folder = os.path.dirname(header)
    with open(header) as f:
        lines = [l.split() for l in f if l.strip() and not l.startswith("#")]
    name, count, rate = lines[0][0], int(lines[0][1]), float(lines[0][2].split("/")[0])
    signals = lines[1 : 1 + count]
    fmt = signals[0][1]
    m = re.fullmatch(r"16(?:x1)?(?:\+(\d+))?", fmt)
    if m is None:
        raise ValueError(f"{header}: format {fmt} is not read here")
    offset = int(m.group(1) or 0)
    raw = np.fromfile(os.path.join(folder, signals[0][0]), dtype="<i2", offset=offset)
    raw = raw[: raw.size // count * count].reshape(-1, count)
    leads = []
    for k, s in enumerate(signals):
        g = re.match(r"([-0-9.eE]+)(?:\(([-0-9]+)\))?", s[2])
        gain = float(g.group(1)) or 200.0
        zero = int(s[4]) if len(s) > 4 else 0
        baseline = int(g.group(2)) if g.group(2) is not None else zero
        leads.append((s[-1], (raw[:, k].astype(np.float64) - baseline) / gain))
    return name, rate, leads


def draw_page(pdf, name, rate, leads, page, pages):
    fig = plt.figure(figsize=(PAGE_W / 25.4, PAGE_H / 25.4))
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_xlim(0, PAGE_W)
    ax.set_ylim(0, PAGE_H)
    ax.axis("off")
    # The millimetre grid, every fifth line stronger.
    fine, bold = [], []
    for i in range(int(GRID_W) + 1):
        x = GRID_X + i
        (bold if i % 5 == 0 else fine).append([(x, GRID_Y), (x, GRID_Y + GRID_H)])
    for i in range(int(GRID_H) + 1):
        y = GRID_Y + i
        (bold if i % 5 == 0 else fine).append([(GRID_X, y), (GRID_X + GRID_W, y)])
    ax.add_collection(LineCollection(fine, colors="#f4b6b6", linewidths=0.2))
    ax.add_collection(LineCollection(bold, colors="#e06060", linewidths=0.5))
    # 12x1: as many seconds as the grid is wide, one row per lead.
    shown = int(GRID_W / SPEED * rate)
    row = GRID_H / 12
    traces = []
    for k, (lead, mv) in enumerate(leads[:12]):
        base = GRID_Y + GRID_H - row * (k + 0.5)
        y = mv[:shown]
        x = GRID_X + np.arange(y.size) / rate * SPEED
        traces.append(np.column_stack((x, base + y * GAIN)))
        ax.text(GRID_X + 1, base + 3, lead, fontsize=7)
    ax.add_collection(LineCollection(traces, colors="black", linewidths=0.4))
    # The header: patient and recording.
    ax.text(PAGE_W / 2, PAGE_H - 12, "12-lead ECG report", fontsize=14, ha="center")
    fields = [
        ("Record", name), ("Rate", f"{rate:g} Hz"), ("Leads", str(len(leads))),
        ("Speed", f"{SPEED:g} mm/s"), ("Gain", f"{GAIN:g} mm/mV"), ("Page", f"{page}/{pages}"),
    ]
    for i, (label, value) in enumerate(fields):
        ax.text(12 + (i % 3) * 65, PAGE_H - 25 - (i // 3) * 6, f"{label}: {value}", fontsize=8)
    ax.text(12, GRID_Y - 8, "Diagnosis:", fontsize=9)
    ax.text(PAGE_W - 12, 8, "Printed by the plotting pool", fontsize=6, ha="right")
    pdf.savefig(fig)
    plt.close(fig)


def warm(pages):
    global plt, np, LineCollection, PdfPages, PAGES
    import matplotlib

    matplotlib.use("pdf")
    import matplotlib.pyplot as pyplot
    import numpy
    from matplotlib.backends.backend_pdf import PdfPages as pdfpages
    from matplotlib.collections import LineCollection as lines

    plt, np, LineCollection, PdfPages, PAGES = pyplot, numpy, lines, pdfpages, pages


def render(job):
    header, output = job
    name, rate, leads = read_record(header)
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with PdfPages(output) as pdf:
        for page in range(1, PAGES + 1):
            draw_page(pdf, name, rate, leads, page, PAGES)
    return output


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-j", type=int, required=True)
    parser.add_argument("--pages", type=int, default=1)
    parser.add_argument("-o", required=True)
    parser.add_argument("dir")
    args = parser.parse_args()
    jobs = []
    for folder, _, files in sorted(os.walk(args.dir)):
        for f in sorted(files):
            if f.endswith(".hea"):
                below = os.path.relpath(os.path.join(folder, f[:-4]), args.dir)
                jobs.append((os.path.join(folder, f), os.path.join(args.o, below + ".pdf")))
    with multiprocessing.get_context("fork").Pool(args.j, warm, (args.pages,)) as pool:
        done = sum(1 for _ in pool.imap_unordered(render, jobs))
    print(f"plot-pool: {done} of {len(jobs)} reports written to {args.o}")
    return 0 if done == len(jobs) else 1


if __name__ == "__main__":
    sys.exit(main())
