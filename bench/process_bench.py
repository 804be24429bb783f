#!/usr/bin/env python3
"""Whole-process figures of a running trundo under its own Xvfb.

Idle: CPU time, context switches, RSS and PSS over a quiet period with no
window opened since start. Latency: key press to program start over presses
at random intervals, with presses that started zero or two programs.

Usage: bench/process_bench.py BUILD_DIR [--idle SECONDS] [--presses N]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def proc_figures(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu = (int(fields[11]) + int(fields[12])) / ticks
    figures = {"cpu_s": cpu}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "voluntary_ctxt_switches", "nonvoluntary_ctxt_switches", "Threads"):
                figures[name] = int(value.split()[0])
    with open(f"/proc/{pid}/smaps_rollup") as smaps:
        for line in smaps:
            if line.startswith("Pss:"):
                figures["Pss"] = int(line.split()[1])
    # Context switches of every thread, not only the main one.
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as status:
            for line in status:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    figures["all_ctxt_switches"] = total
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--presses", type=int, default=60)
    args = parser.parse_args()

    trundo = os.path.abspath(os.path.join(args.build_dir, "app", "trundo"))
    root = tempfile.mkdtemp(prefix="trundo-bench-")
    marker = os.path.join(root, "marker")
    subprocess.check_call(["cc", "-O2", "-o", marker, os.path.join(os.path.dirname(__file__), "marker.c")])
    log = os.path.join(root, "launches.log")
    env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"),
               XDG_DATA_HOME=os.path.join(root, "data"), XDG_RUNTIME_DIR=os.path.join(root, "run"),
               MARKER_LOG=log)
    for folder in ("config", "data", "run"):
        os.makedirs(os.path.join(root, folder), mode=0o700)
    texts = [""] * 39
    texts[2] = marker  # F3
    with open(os.path.join(root, "config", "trundo.prefs"), "wb") as prefs:
        prefs.write(b"".join(text.encode() + b"\0" for text in texts))

    server, display = start_xvfb()
    env["DISPLAY"] = display
    process = subprocess.Popen([trundo], env=env)
    try:
        time.sleep(1.0)
        before = proc_figures(process.pid)
        time.sleep(args.idle)
        after = proc_figures(process.pid)
        cpu = after["cpu_s"] - before["cpu_s"]
        switches = after["all_ctxt_switches"] - before["all_ctxt_switches"]
        print(f"idle {args.idle:.0f} s: CPU {cpu * 1000:.1f} ms ({100 * cpu / args.idle:.3f} % of one core), "
              f"{switches} context switches ({switches / args.idle:.1f}/s), threads {after['Threads']}, "
              f"RSS {after['VmRSS'] / 1024:.2f} MB, PSS {after['Pss'] / 1024:.2f} MB")

        latencies, zero, double = [], 0, 0
        for _ in range(args.presses):
            time.sleep(random.uniform(0.25, 0.6))
            count = sum(1 for _ in open(log)) if os.path.exists(log) else 0
            pressed = time.monotonic_ns()
            subprocess.check_call(["xdotool", "key", "F3"], env=env)
            time.sleep(0.3)
            with open(log) if os.path.exists(log) else open(os.devnull) as lines:
                stamps = [int(line) for line in lines][count:]
            if not stamps:
                zero += 1
            elif len(stamps) > 1:
                double += 1
            if stamps:
                latencies.append((stamps[0] - pressed) / 1e6)
        latencies.sort()
        p95 = latencies[min(len(latencies) - 1, int(0.95 * len(latencies)))] if latencies else float("nan")
        print(f"key press to start over {args.presses} presses: median {statistics.median(latencies):.1f} ms, "
              f"95th percentile {p95:.1f} ms, presses that started none {zero}, two or more {double}")
    finally:
        process.terminate()
        process.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
