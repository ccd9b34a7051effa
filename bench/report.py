#!/usr/bin/env python3
"""Turns the JSON output of the benchmarks into one table: operation, this project, the
reference (SQLite or the limit), ratio, target, met or not. Prints it and writes it, with a
description of the machine, to a Markdown file.

usage: report.py --targets bench/targets.tsv --output bench/RESULTS.md [--build-dir DIR] RUN.json...
       report.py --scaling --output bench/RESULTS.md SIZE=RUN.json...

The second form (tools/bench --long) writes only the scaling section: the same operations at
several table sizes, each run's JSON named with the table size it ran at. The first form keeps
that section when it rewrites the file.
"""

import argparse
import datetime
import json
import os
import platform
import re
import subprocess
import sys

MB = 1024 * 1024
SUFFIX = re.compile(r"/(iterations:\d+|min_time:[\d.]+s?|real_time|repeats:\d+|threads:\d+)$")
TIME_UNITS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def base_name(name):
    """The benchmark's name without the options google benchmark appends."""
    while True:
        stripped = SUFFIX.sub("", name)
        if stripped == name:
            return name
        name = stripped


def load_runs(paths):
    runs, order, context = {}, [], None
    for path in paths:
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print(f"skipping {path}: {e}", file=sys.stderr)
            continue
        context = context or data.get("context", {})
        medians = set()
        for b in data.get("benchmarks", []):
            # A repeated benchmark is reported by the median of its repetitions.
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") != "median":
                    continue
                name = base_name(b.get("run_name", b["name"]))
                medians.add(name)
            else:
                name = base_name(b["name"])
                if name in medians:
                    continue
            if name not in runs:
                order.append(name)
            runs[name] = b
    return runs, order, context


def value(run, metric):
    """The metric in its report unit: ms, MB/s or MB (for byte counters)."""
    if run is None or run.get("error_occurred"):
        return None
    if metric == "time":
        return run["real_time"] * TIME_UNITS[run.get("time_unit", "ns")]
    if metric == "bytes_per_second":
        return run.get(metric, 0) / MB if metric in run else None
    v = run.get(metric)
    if v is None:
        return None
    return v / MB if metric.endswith("bytes") else v


def unit(metric):
    if metric.endswith("_ms"):  # a counter in milliseconds, such as a percentile of times
        return "ms"
    return {"time": "ms", "bytes_per_second": "MB/s"}.get(metric, "MB" if metric.endswith("bytes") else "")


def show(v, metric):
    if v is None:
        return "not run"
    if metric == "time" and v >= 1000:
        return f"{v / 1000:.2f} s"
    u = unit(metric)
    if abs(v) >= 100:
        return f"{v:,.0f} {u}".strip()
    if abs(v) >= 1:
        return f"{v:.2f} {u}".strip()
    return f"{v:.3f} {u}".strip()


def show_ratio(r, label):
    if label == "input":  # growth over the input, as a percentage
        return f"{(r - 1) * 100:+.2f} %"
    return f"{r:.2f}×" if r >= 0.1 else f"{r:.2g}×"


def target_text(rule, limit, label, metric):
    if rule == "-":
        return "-"
    if rule.startswith("ratio"):
        op = "≤" if rule == "ratio<=" else "<"
        if float(limit) == 1 and op == "<":
            return f"smaller than {label}"
        if float(limit) == 1:
            return f"no slower than {label}" if metric == "time" else f"≤ {label}"
        if label == "input":
            return f"grows < {(float(limit) - 1) * 100:g} %"
        return f"{op} {limit}× {label}"
    op = {"<=": "≤", ">=": "≥"}[rule]
    return f"{op} {limit} {unit(metric)}"


def met(rule, limit, this, ref):
    if rule == "-":
        return ""
    if this is None or (rule.startswith("ratio") and not ref):
        return "not run"
    limit = float(limit)
    ok = {
        "ratio<=": lambda: this / ref <= limit,
        "ratio<": lambda: this / ref < limit,
        "<=": lambda: this <= limit,
        ">=": lambda: this >= limit,
    }[rule]()
    return "met" if ok else "**missed**"


def read_targets(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 7:
                raise SystemExit(f"{path}: expected 7 tab-separated columns: {line!r}")
            rows.append(fields)
    return rows


def table(targets, runs, order):
    lines = ["| Operation | This project | Reference | Ratio | Target | Met |",
             "| --- | ---: | ---: | ---: | --- | --- |"]
    named = set()
    for operation, this_name, ref_name, label, metric, rule, limit in targets:
        named.add(this_name)
        this = value(runs.get(this_name), metric)
        if ref_name.startswith("="):
            ref = value(runs.get(this_name), ref_name[1:])
        elif ref_name == "-":
            ref = None
        else:
            named.add(ref_name)
            ref = value(runs.get(ref_name), metric)
        ratio = show_ratio(this / ref, label) if this is not None and ref else "-"
        ref_cell = f"{label} {show(ref, metric)}" if ref_name != "-" else "-"
        lines.append(f"| {operation} | {show(this, metric)} | {ref_cell} | {ratio} | "
                     f"{target_text(rule, limit, label, metric)} | {met(rule, limit, this, ref)} |")
    for name in order:
        if name not in named:
            lines.append(f"| {name} | {show(value(runs[name], 'time'), 'time')} | - | - | - | |")
    return lines


# The scaling section: operation, benchmark of this project, SQLite's, and the number of items
# the time is divided by for the cost per item ("n" = the table size).
SCALING_HEADING = "## Scaling"
SCALING_ROWS = [
    ("Insert n records into a .mti table", "mti/Insert/Mti", "mti/Insert/Sqlite", "n", "record"),
    ("Locate every title of a .mti table, exact", "mti/LocateExact/Mti", "mti/LocateExact/Sqlite", "n", "Locate"),
    ("Append n records to an encrypted .edb table", "edb/Append/Edb", "edb/Append/Sqlite", "n", "record"),
    ("Locate 10,000 .edb titles through the dataset, exact", "edbds/LocateExact/Edb",
     "edbds/LocateExact/Sqlite", 10000, "Locate"),
    ("Transfer 2,000 cheats into a 2002 v2 .mti base of n records", "transfer/Mti2002v2/Mti",
     "transfer/Mti2002v2/Sqlite", 2000, "cheat"),
    ("Transfer 2,000 cheats into a 2004 .edb base of n records", "transfer/Edb2004/Edb",
     "transfer/Edb2004/Sqlite", 2000, "cheat"),
]


def per_item(ms, items):
    us = ms * 1000 / items
    return f"{us:.3g} µs" if us < 1000 else f"{us / 1000:.3g} ms"


def scaling_section(sized_runs):
    """sized_runs: {table size: runs}. One row per operation and engine, one column per size:
    the time, the cost per item and, for this project, the ratio to SQLite."""
    sizes = sorted(sized_runs)
    lines = [
        SCALING_HEADING,
        "",
        "Written by `tools/bench --long` (kept by the normal run): the same operations at several",
        "table sizes n, this project beside SQLite. Each cell: real time (median of the",
        "repetitions), the cost per item in brackets and, for this project, the ratio to SQLite.",
        "",
        "| Operation | Engine | " + " | ".join(f"n = {n:,}" for n in sizes) + " |",
        "| --- | --- | " + " | ".join("---:" for _ in sizes) + " |",
    ]
    for operation, this_name, ref_name, items, item in SCALING_ROWS:
        for engine, name in (("this project", this_name), ("SQLite", ref_name)):
            cells = []
            for n in sizes:
                runs = sized_runs[n]
                t = value(runs.get(name), "time")
                if t is None:
                    cells.append("not run")
                    continue
                count = n if items == "n" else items
                cell = f"{show(t, 'time')} ({per_item(t, count)}/{item})"
                ref = value(runs.get(ref_name), "time")
                if name == this_name and ref:
                    cell += f", {t / ref:.2f}×"
                cells.append(cell)
            lines.append(f"| {operation} | {engine} | " + " | ".join(cells) + " |")
    return lines


def split_scaling(text):
    """(text before the scaling section, the section, text after it); the section is empty
    when there is none."""
    start = text.find("\n" + SCALING_HEADING + "\n")
    if start < 0:
        return text, "", ""
    end = text.find("\n## ", start + 1 + len(SCALING_HEADING))
    end = len(text) if end < 0 else end + 1
    return text[:start + 1], text[start + 1:end], text[end:]


def kept_scaling(path):
    """The scaling section of an existing report, to be written again unchanged."""
    try:
        with open(path, encoding="utf-8") as f:
            section = split_scaling(f.read())[1]
    except OSError:
        return []
    return section.rstrip("\n").split("\n") + [""] if section else []


def command_line(args):
    try:
        return subprocess.run(args, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return ""


def compiler(build_dir):
    cache = os.path.join(build_dir or "", "CMakeCache.txt")
    if build_dir and os.path.exists(cache):
        with open(cache, encoding="utf-8") as f:
            for line in f:
                if line.startswith("CMAKE_CXX_COMPILER:"):
                    return command_line([line.split("=", 1)[1].strip(), "--version"]).splitlines()[0]
    return command_line(["c++", "--version"]).splitlines()[0]


def machine(context, build_dir):
    cpu = "unknown"
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as f:
        memory = int(f.readline().split()[1]) * 1024
    versions = command_line(["dpkg-query", "-W", "-f=${Package} ${Version}\\n",
                             "libsqlite3-0", "zlib1g", "liblzma5", "libbenchmark1debian"])
    load = context.get("load_avg") or []
    return [
        f"- CPU: {cpu}, {os.cpu_count()} cores" +
        (f" at {context['mhz_per_cpu']} MHz" if context.get("mhz_per_cpu") else ""),
        f"- Memory: {memory / 2**30:.1f} GiB",
        f"- Kernel: {platform.system()} {platform.release()}",
        f"- Compiler: {compiler(build_dir)}, Release build",
        f"- Libraries: {', '.join(versions.splitlines())}" if versions else "- Libraries: unknown",
        f"- Load average when the run began: {', '.join(f'{x:.2f}' for x in load)}" if load else "",
        f"- Run: {context.get('date', datetime.datetime.now().isoformat())}",
    ]


def write_scaling(output, sized_paths):
    sized = {}
    for arg in sized_paths:
        size, _, path = arg.partition("=")
        sized.setdefault(int(size), []).append(path)
    section = scaling_section({n: load_runs(paths)[0] for n, paths in sized.items()})
    print("\n".join(section))
    try:
        with open(output, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        text = "# Benchmark results\n"
    before, _, after = split_scaling(text)
    with open(output, "w", encoding="utf-8") as f:
        f.write(before.rstrip("\n") + "\n\n" + "\n".join(section) + "\n" + ("\n" + after if after else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--targets")
    parser.add_argument("--output", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--scaling", action="store_true")
    parser.add_argument("runs", nargs="+")
    args = parser.parse_args()
    if args.scaling:
        write_scaling(args.output, args.runs)
        return
    if not args.targets:
        parser.error("--targets is required")

    runs, order, context = load_runs(args.runs)
    lines = table(read_targets(args.targets), runs, order)
    print("\n".join(lines))
    text = [
        "# Benchmark results",
        "",
        "Written by `tools/bench`: every benchmark of `bench/` in one run, this project beside",
        "SQLite (or the limit: zlib 9, xz, the input size). Ratios are this project / reference;",
        "times are real time per round, MB = 1,048,576 bytes; rows and targets come from",
        "`bench/targets.tsv`.",
        "",
        "## Machine",
        "",
        *[line for line in machine(context, args.build_dir) if line],
        "",
        "## Results",
        "",
        *lines,
        "",
        *kept_scaling(args.output),
    ]
    with open(args.output, "w", encoding="utf-8") as f:
        f.write("\n".join(text))


if __name__ == "__main__":
    main()
