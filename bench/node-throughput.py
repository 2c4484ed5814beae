#!/usr/bin/env python3
"""The DICOM node under load: CARTS carts (storescu) send ECGS ECGs each at once to qelprint-node,
which prints them and files the reports in Orthanc, all on 127.0.0.1. Prints ECGs received,
printed and filed per second, and the time from an ECG's C-STORE to its report in the PACS
(median and worst), from the node's time-stamped log.

usage: bench/node-throughput.py BUILD_DIR [--carts 4] [--ecgs 50] [--workers 4] [--formats 1]
"""
import argparse, datetime, json, os, re, shutil, socket, statistics, subprocess, sys, tempfile
import threading, time, urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CART = os.path.join(ROOT, "tests", "data", "formats", "mortara-anonymous.dcm")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def instances(http):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{http}/instances", timeout=5) as r:
            return len(json.load(r))
    except OSError:
        return -1


def stamp(line):
    return datetime.datetime.strptime(line[:23], "%Y-%m-%dT%H:%M:%S.%f").timestamp()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("build")
    a.add_argument("--carts", type=int, default=4)
    a.add_argument("--ecgs", type=int, default=50)
    a.add_argument("--workers", type=int, default=4)
    a.add_argument("--formats", default="1")
    o = a.parse_args()
    qelprint = os.path.join(o.build, "tools", "qelprint", "qelprint")
    node_program = os.path.join(o.build, "tools", "qelprint-node", "qelprint-node")
    work = tempfile.mkdtemp(prefix="qelnode-bench-")
    dicom, http, port = free_port(), free_port(), free_port()
    os.makedirs(f"{work}/db")
    json.dump({"Name": "bench", "StorageDirectory": f"{work}/db", "IndexDirectory": f"{work}/db",
               "DicomAet": "PACS", "DicomPort": dicom, "HttpPort": http, "Plugins": [],
               "RemoteAccessAllowed": False, "AuthenticationEnabled": False},
              open(f"{work}/orthanc.json", "w"))
    carts = "".join(f"CART{c} =\n" for c in range(o.carts))
    open(f"{work}/node.conf", "w").write(
        f"[node]\nport = {port}\nspool = {work}/spool\nprint_workers = {o.workers}\n"
        f"max_associations = {o.carts + 2}\nqelprint = {qelprint}\n[carts]\n{carts}"
        f"[pacs]\nhost = 127.0.0.1\nport = {dicom}\nae_title = PACS\n"
        f"[report]\noptions = --formats {o.formats}\n")
    files = []
    for c in range(o.carts):
        mine = [f"{work}/c{c}-{i}.dcm" for i in range(o.ecgs)]
        for f in mine:
            shutil.copyfile(CART, f)
        subprocess.run(["dcmodify", "-nb", "-gin"] + mine, check=True, capture_output=True)
        files.append(mine)
    orthanc = subprocess.Popen(["Orthanc", f"{work}/orthanc.json"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    log = open(f"{work}/node.log", "w")
    node = subprocess.Popen([node_program, "--config", f"{work}/node.conf"], stderr=log)
    try:
        while instances(http) < 0:
            time.sleep(0.1)
        time.sleep(0.5)
        total = o.carts * o.ecgs
        start = time.time()
        senders = [threading.Thread(target=subprocess.run, args=(
            ["storescu", "-aet", f"CART{c}", "-aec", "QELNODE", "127.0.0.1", str(port)] + files[c],),
            kwargs={"capture_output": True}) for c in range(o.carts)]
        for t in senders:
            t.start()
        for t in senders:
            t.join()
        sent = time.time()
        while instances(http) < total:
            time.sleep(0.1)
        filed = time.time()
    finally:
        node.terminate()
        node.wait()
        orthanc.terminate()
        orthanc.wait()
    received, made, done = {}, [], {}
    for line in open(f"{work}/node.log"):
        m = re.search(r" ECG ([0-9.]+): (received|report \S+ made|report \S+ filed)", line)
        if not m:
            continue
        if m.group(2) == "received":
            received[m.group(1)] = stamp(line)
        elif m.group(2).endswith("made"):
            made.append(stamp(line))
        else:
            done[m.group(1)] = stamp(line)
    latency = sorted(done[u] - received[u] for u in done if u in received)
    print(f"{o.carts} carts x {o.ecgs} ECGs, {o.workers} print workers, formats {o.formats}, "
          f"{os.cpu_count()} cores")
    print(f"received {total / (sent - start):.1f} ECGs/s, printed {len(made) / (max(made) - start):.1f}"
          f"/s, filed {total / (filed - start):.1f}/s ({filed - start:.1f} s in all)")
    print(f"C-STORE to report in the PACS: median {statistics.median(latency):.2f} s, "
          f"worst {latency[-1]:.2f} s")
    shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
