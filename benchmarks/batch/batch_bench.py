#!/usr/bin/env python3
"""Measures batches: a generated batch of bounded model checks solved by
`zorv-solve --jobs 1` and `--jobs P`, the per-query cost beyond the solver's
own time, and `zorv.batch.solve` on a local pool and on a Dask LocalCluster.

Every answer is checked against the one the generator knows; a wrong or
missing answer fails the run. The measurements go to a JSON lines file and
to the batch section of docs/benchmarks.md (between its markers).

  batch_bench.py --solve-tool T --translate-tool T --pythonpath DIR
                 [--count 10000] [--depth 12] [--overhead-count 1000]
                 [--jobs P] [--jsonl FILE] [--markdown FILE]
"""

import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import bmc_batch  # noqa: E402

BEGIN = "<!-- batch measurements begin -->"
END = "<!-- batch measurements end -->"


def cores():
    return len(os.sched_getaffinity(0))


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def generate(directory, count, depth):
    expected = {}
    for name, text, answer in bmc_batch.programs(depth, count=count):
        path = os.path.join(directory, name + ".zorv")
        with open(path, "w") as f:
            f.write(text)
        expected[path] = answer
    return expected


def check_json_lines(text, expected):
    """The answers of zorv-solve --json against the expected ones."""
    seen = {}
    for line in text.splitlines():
        doc = json.loads(line)
        if "error" in doc:
            raise SystemExit("%s failed: %s" % (doc["file"], doc["error"]))
        seen[doc["file"]] = [c["result"] for c in doc["checks"]]
    wrong = [p for p, answer in expected.items() if seen.get(p) != [answer]]
    if wrong or len(seen) != len(expected):
        raise SystemExit("wrong or missing answers, e.g. %s" % wrong[:3])


def run_cli(tool, jobs, paths_or_dir, expected):
    args = [tool, "--jobs", str(jobs), "--json"] + list(paths_or_dir)
    start = time.perf_counter()
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("zorv-solve failed (%d): %s" %
                         (done.returncode, done.stderr[-2000:]))
    check_json_lines(done.stdout, expected)
    return seconds


def export_scripts(translate, paths, scratch):
    """Each program exported to a script beside the others in `scratch`."""
    scripts = []
    for path in paths:
        script = os.path.join(scratch, os.path.basename(path) + ".smt2")
        subprocess.run([translate, "--export-smtlib", path, "-o", script],
                       check=True)
        scripts.append(script)
    return scripts


def solver_alone(scripts, jobs=1):
    """z3 reading each script on its standard input, up to `jobs` at once:
    the solver's own time, process start included. One at a time it is the
    time zorv-solve adds to; `jobs` at once, the most that any runner can
    get from this machine's cores for these queries."""
    # posix_spawn, as zorv-solve starts its solvers: subprocess.run would
    # add the cost of forking this interpreter to the solver's time.
    z3 = shutil.which("z3")
    devnull = os.open(os.devnull, os.O_WRONLY)
    running = set()

    def wait_one():
        pid, status = os.wait()
        running.discard(pid)
        if status != 0:
            raise SystemExit("z3 failed (status %d)" % status)

    try:
        start = time.perf_counter()
        for script in scripts:
            while len(running) >= jobs:
                wait_one()
            running.add(os.posix_spawn(z3, [z3, "-in"], os.environ, file_actions=[
                (os.POSIX_SPAWN_OPEN, 0, script, os.O_RDONLY, 0),
                (os.POSIX_SPAWN_DUP2, devnull, 1)]))
        while running:
            wait_one()
        return time.perf_counter() - start
    finally:
        os.close(devnull)


def python_batches(pythonpath, paths, expected, jobs):
    """zorv.batch.solve on the local pool and on a LocalCluster of `jobs`
    single-threaded worker processes, in a fresh interpreter."""
    code = r"""
import json, sys, time
import zorv.batch
from dask.distributed import Client, LocalCluster
paths = json.load(sys.stdin)
jobs = int(sys.argv[1])
out = {}
if __name__ == "__main__":
    start = time.perf_counter()
    local = zorv.batch.solve(paths)
    out["local"] = time.perf_counter() - start
    start = time.perf_counter()
    with LocalCluster(n_workers=jobs, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.wait_for_workers(jobs)
        out["cluster_start"] = time.perf_counter() - start
        start = time.perf_counter()
        remote = zorv.batch.solve(paths, client=client)
        out["cluster"] = time.perf_counter() - start
    def outcome(results):
        return [(e.error, [(c.scope, c.location, c.result, c.solver, c.model)
                           for c in e]) for e in results]
    out["same"] = outcome(remote) == outcome(local)
    out["answers"] = [[c.result for c in entry] if entry.error is None else None
                      for entry in local]
    print(json.dumps(out))
"""
    env = dict(os.environ, PYTHONPATH=pythonpath)
    done = subprocess.run(["/usr/bin/python3", "-c", code, str(jobs)],
                          input=json.dumps(paths), stdout=subprocess.PIPE,
                          text=True, env=env, check=True)
    out = json.loads(done.stdout.strip().splitlines()[-1])
    if not out["same"]:
        raise SystemExit("the cluster's results differ from the local pool's")
    if out["answers"] != [[expected[p]] for p in paths]:
        raise SystemExit("zorv.batch.solve gave wrong answers")
    return out


def markdown(m):
    p, n = m["jobs"], m["count"]
    speedup = m["serial_s"] / m["parallel_s"]
    overhead_ms = (m["overhead_zorv_s"] - m["overhead_z3_s"]) / m["overhead_count"] * 1000
    rows = [
        ("%s-query batch, `--jobs %d` against `--jobs 1`" % (format(n, ","), p),
         ">= 0.7 x %d = %.1fx" % (p, 0.7 * p),
         "%.1fx (%.1f s vs %.1f s)" % (speedup, m["parallel_s"], m["serial_s"]),
         speedup >= 0.7 * p),
        ("cost per query beyond the solver's own time, `--jobs 1`",
         "<= 5 ms",
         "%.2f ms (%d queries: %.2f s vs z3 alone %.2f s)" % (
             overhead_ms, m["overhead_count"], m["overhead_zorv_s"],
             m["overhead_z3_s"]),
         overhead_ms <= 5),
    ]
    if "cluster_s" in m:
        ratio = m["cluster_s"] / m["local_pool_s"]
        rows.append((
            "`zorv.batch.solve` on a LocalCluster of %d workers against the "
            "local pool" % p, "<= 1.5x",
            "%.2fx (%.1f s vs %.1f s)" % (ratio, m["cluster_s"], m["local_pool_s"]),
            ratio <= 1.5))
    lines = [
        BEGIN,
        "## Batches",
        "",
        "Written by `scripts/bench-batch.sh` (`benchmarks/batch/batch_bench.py`); raw",
        "figures in [benchmarks-batch.jsonl](benchmarks-batch.jsonl). The batch is",
        "made by `benchmarks/batch/bmc_batch.py`: bounded model checks of a counter,",
        "a shift register and a FIFO, depths 1..%d, every answer checked." % m["depth"],
        "Wall-clock times of whole runs.",
        "",
        "Machine: %d cores (`nproc`), load average %s before and %s after; "
        "commit %s, %s. The load averages count this run's own solvers as "
        "well as whatever else ran on the machine; the speed-up over "
        "`--jobs 1` needs the cores free." % (
            m["cores"], m["load_before"], m["load_after"], m["commit"], m["date"]),
        "",
        "| target | required | measured | result |",
        "|---|---:|---:|---:|",
    ]
    for what, required, measured, met in rows:
        lines.append("| %s | %s | %s | %s |" % (
            what, required, measured, "met" if met else "**not met**"))
    lines.append("")
    if "z3_parallel_s" in m:
        lines.append(
            "The machine's own limit: z3 alone on the %d-query sample, %d at "
            "once against one at a time, is %.1fx faster (%.2f s vs %.2f s); "
            "`zorv-solve --jobs %d` gets %.1fx on the whole batch." % (
                m["overhead_count"], p, m["overhead_z3_s"] / m["z3_parallel_s"],
                m["z3_parallel_s"], m["overhead_z3_s"], p,
                m["serial_s"] / m["parallel_s"]))
        lines.append("")
    if "cluster_s" in m:
        lines.append(
            "Also measured: `zorv.batch.solve` on the local pool took %.1f s for "
            "the batch that `zorv-solve --jobs %d` answered in %.1f s; starting "
            "the LocalCluster took %.1f s (not counted above)." % (
                m["local_pool_s"], p, m["parallel_s"], m["cluster_start_s"]))
    else:
        lines.append("The Python fronts were not measured in this run "
                     "(no `--pythonpath`).")
    lines.append(END)
    return "\n".join(lines) + "\n"


def write_markdown(path, section):
    text = pathlib.Path(path).read_text() if os.path.exists(path) else ""
    pattern = re.compile(re.escape(BEGIN) + ".*?" + re.escape(END) + "\n?", re.S)
    if pattern.search(text):
        text = pattern.sub(lambda _: section, text)
    else:
        text = text.rstrip("\n") + "\n\n" + section
    pathlib.Path(path).write_text(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--solve-tool", required=True)
    parser.add_argument("--translate-tool", required=True)
    parser.add_argument("--pythonpath",
                        help="the zorv package's folder; without it the "
                             "Python fronts are not measured")
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--depth", type=int, default=12)
    parser.add_argument("--overhead-count", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=cores())
    parser.add_argument("--jsonl", default="docs/benchmarks-batch.jsonl")
    parser.add_argument("--markdown", default="docs/benchmarks.md")
    args = parser.parse_args(argv)

    m = {"cores": cores(), "jobs": args.jobs, "count": args.count,
         "depth": args.depth, "load_before": load(),
         "date": time.strftime("%Y-%m-%dT%H:%MZ", time.gmtime()),
         "commit": subprocess.run(["git", "rev-parse", "--short", "HEAD"],
                                  stdout=subprocess.PIPE, text=True).stdout.strip()}
    with tempfile.TemporaryDirectory(prefix="zorv-batch-bench.") as scratch:
        programs = os.path.join(scratch, "programs")
        os.mkdir(programs)
        expected = generate(programs, args.count, args.depth)
        paths = sorted(expected)
        print("batch of %d programs in %s" % (len(paths), programs), file=sys.stderr)

        m["parallel_s"] = run_cli(args.solve_tool, args.jobs, [programs], expected)
        print("  --jobs %d: %.1f s" % (args.jobs, m["parallel_s"]), file=sys.stderr)
        m["serial_s"] = run_cli(args.solve_tool, 1, [programs], expected)
        print("  --jobs 1: %.1f s" % m["serial_s"], file=sys.stderr)

        sample = paths[:args.overhead_count]
        m["overhead_count"] = len(sample)
        scripts = export_scripts(args.translate_tool, sample, scratch)
        m["overhead_z3_s"] = solver_alone(scripts)
        m["z3_parallel_s"] = solver_alone(scripts, args.jobs)
        m["overhead_zorv_s"] = run_cli(args.solve_tool, 1, sample,
                                       {p: expected[p] for p in sample})
        print("  overhead sample: z3 alone %.2f s (%d at once %.2f s), "
              "zorv-solve %.2f s" % (m["overhead_z3_s"], args.jobs,
                                     m["z3_parallel_s"], m["overhead_zorv_s"]),
              file=sys.stderr)

        if args.pythonpath:
            py = python_batches(args.pythonpath, paths, expected, args.jobs)
            m["local_pool_s"] = py["local"]
            m["cluster_s"] = py["cluster"]
            m["cluster_start_s"] = py["cluster_start"]
            print("  python: local pool %.1f s, cluster %.1f s" %
                  (m["local_pool_s"], m["cluster_s"]), file=sys.stderr)
    m["load_after"] = load()
    with open(args.jsonl, "a") as f:
        f.write(json.dumps(m) + "\n")
    write_markdown(args.markdown, markdown(m))
    print("wrote %s and the batch section of %s" % (args.jsonl, args.markdown))


if __name__ == "__main__":
    main(sys.argv[1:])
