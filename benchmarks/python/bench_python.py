#!/usr/bin/env python3
"""Speed of the Python package against z3's Python API and the C++ export.

For each size n, the ladder n_i = n_{i-1} + n_{i-2} over two 32-bit
variables (the workload `ladder` of the C++ benchmarks) is

  - built through the zorv builder, declarations to check-sat;
  - built through z3py, the same terms and the assertion, in a fresh context;
  - exported from Python with Module.export_smtlib(), once as built and once
    parsed back from its textual IR;
  - exported by the C++ library alone: `zorv-bench export ladder n`, the same
    IR parsed from the same text, timed inside one process (when
    --zorv-bench is given). Both sides of this comparison export a parsed
    module, so the difference is the cost of the call from Python: the
    binding, releasing the GIL and making the Python str.

Times are CPU seconds of the measuring process (user + system), the fastest
of --runs runs, as in the C++ benchmarks; the median is kept beside it.

    bench_python.py [--sizes 10000 100000] [--runs 5] [--zorv-bench PATH]
                    [--json FILE] [--markdown FILE]
"""

import argparse
import gc
import json
import statistics
import subprocess
import sys
import time

import zorv

try:
    import z3
except ImportError:  # the comparison needs Debian's python3-z3
    z3 = None


def zorv_ladder(n):
    m = zorv.Module()
    s = m.solver()
    x = s.declare("x", zorv.BitVec(32))
    older, newer = x, s.declare("y", zorv.BitVec(32))
    for _ in range(n):
        older, newer = newer, newer + older
    s.add(newer == x)
    s.check()
    return m


def z3_ladder(n):
    ctx = z3.Context()
    x = z3.BitVec("x", 32, ctx)
    older, newer = x, z3.BitVec("y", 32, ctx)
    for _ in range(n):
        older, newer = newer, newer + older
    solver = z3.Solver(ctx=ctx)
    solver.add(newer == x)
    return solver, ctx


def measure(run, runs):
    """CPU seconds of each of `runs` calls of run(); what run() returns is
    dropped after the clock stops."""
    times = []
    for _ in range(runs):
        gc.collect()
        start = time.process_time()
        result = run()
        times.append(time.process_time() - start)
        del result
    return {"seconds_min": min(times), "seconds_median": statistics.median(times),
            "runs": runs}


def cpp_export(zorv_bench, n, runs):
    line = subprocess.run(
        [zorv_bench, "export", "ladder", str(n), "--min-runs", str(runs)],
        capture_output=True, text=True, check=True).stdout
    record = json.loads(line)
    return {"seconds_min": record["seconds_min"],
            "seconds_median": record["seconds_median"], "runs": record["runs"],
            "bytes": record["bytes"]}


def row(name, n, ours, theirs, target):
    ratio = theirs["seconds_min"] / ours["seconds_min"]
    return name, n, ours, theirs, ratio, target


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10000, 100000])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--zorv-bench", help="the zorv-bench binary")
    parser.add_argument("--json", help="write every measurement here")
    parser.add_argument("--markdown", help="write the result table here")
    args = parser.parse_args()

    records = []
    for n in args.sizes:
        build = measure(lambda: zorv_ladder(n), args.runs)
        records.append({"case": "zorv-build", "n": n, **build})
        if z3 is not None:
            records.append({"case": "z3py-build", "n": n,
                            **measure(lambda: z3_ladder(n), args.runs)})
        module = zorv_ladder(n)
        text = module.export_smtlib()
        records.append({"case": "python-export-built", "n": n,
                        "bytes": len(text.encode()),
                        **measure(module.export_smtlib, args.runs)})
        parsed = zorv.parse(str(module))
        if parsed.export_smtlib() != text:
            sys.exit("the parsed module exports another script")
        records.append({"case": "python-export", "n": n, "bytes": len(text.encode()),
                        **measure(parsed.export_smtlib, args.runs)})
        parsed.close()
        if args.zorv_bench:
            cpp = cpp_export(args.zorv_bench, n, args.runs)
            if cpp["bytes"] != len(text.encode()):
                sys.exit(f"zorv-bench wrote {cpp['bytes']} bytes, Python {len(text)}")
            records.append({"case": "cpp-export", "n": n, **cpp})
        module.close()

    # The fixed cost of one call: a script of a few lines, many times.
    small = zorv.Module()
    s = small.solver()
    x = s.declare("x", zorv.BitVec(8))
    s.add((x + 1).ult(x))
    s.check()
    calls = 20000
    per_call = measure(lambda: [small.export_smtlib() for _ in range(calls)],
                       args.runs)
    records.append({"case": "python-export-small", "n": calls, **per_call})

    by = {(r["case"], r["n"]): r for r in records}
    lines = ["| measure | n | ours (ms) | peer (ms) | ratio | target |",
             "|---|---:|---:|---:|---:|---|"]
    for n in args.sizes:
        ours = by[("zorv-build", n)]
        if ("z3py-build", n) in by:
            peer = by[("z3py-build", n)]
            lines.append(f"| build: zorv builder vs z3py | {n} | {ours['seconds_min'] * 1e3:,.1f} "
                         f"| {peer['seconds_min'] * 1e3:,.1f} | z3py / zorv = "
                         f"{peer['seconds_min'] / ours['seconds_min']:.1f}x | >= 3x |")
        built = by[("python-export-built", n)]
        lines.append(f"| export from Python, the module as built | {n} | "
                     f"{built['seconds_min'] * 1e3:,.1f} | | | |")
        if ("cpp-export", n) in by:
            py, cpp = by[("python-export", n)], by[("cpp-export", n)]
            lines.append(f"| export of the parsed module: from Python vs C++ alone | {n} | {py['seconds_min'] * 1e3:,.1f} "
                         f"| {cpp['seconds_min'] * 1e3:,.1f} | Python / C++ = "
                         f"{py['seconds_min'] / cpp['seconds_min']:.2f}x "
                         f"({(py['seconds_min'] - cpp['seconds_min']) * 1e3:+,.1f} ms) | <= 1.2x |")
    lines.append(f"| one export call from Python, a 7-line script | 1 | "
                 f"{per_call['seconds_min'] / calls * 1e3:.4f} | | | |")
    table = "\n".join(lines)
    print(table)
    if args.json:
        with open(args.json, "w") as out:
            for record in records:
                out.write(json.dumps(record) + "\n")
    if args.markdown:
        with open(args.markdown, "w") as out:
            out.write(table + "\n")


if __name__ == "__main__":
    main()
