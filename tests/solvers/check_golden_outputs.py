#!/usr/bin/env python3
"""Runs every golden SMT-LIB output through z3 and cvc5.

Every NAME.smt2 (and NAME.VARIANT.smt2) under the given folders whose run
succeeds, that is without a NAME.err (NAME.VARIANT.err) next to it, is
given to `z3 -smt2 FILE` and `cvc5 --incremental FILE`. A solver that
prints a line starting with "(error" or containing "error" (on either
stream), or that exits with a nonzero status, fails the file; each failure
names the file, the solver and what it printed.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys


def golden_outputs(folders):
    """Pairs of (path, name to show: relative to the folder's parent)."""
    for folder in folders:
        base = os.path.dirname(os.path.abspath(folder))
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(".smt2"):
                    continue
                path = os.path.join(root, name)
                if not os.path.exists(path[:-len(".smt2")] + ".err"):
                    yield path, os.path.relpath(os.path.abspath(path), base)


def error_lines(text):
    return [line for line in text.splitlines()
            if line.lstrip().startswith("(error") or "error" in line.lower()]


def judge(command, path, timeout):
    try:
        done = subprocess.run(command + [path], capture_output=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return f"timed out after {timeout} s"
    out = done.stdout.decode("utf-8", "replace")
    err = done.stderr.decode("utf-8", "replace")
    problems = error_lines(out) + error_lines(err)
    if done.returncode != 0 and not problems:
        problems.append(f"exit status {done.returncode}")
    if problems:
        return "\n".join("    " + p for p in problems) + "\n  full output:\n" + out + err
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--z3", default="z3")
    parser.add_argument("--cvc5", default="cvc5")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("folders", nargs="+")
    options = parser.parse_args()

    solvers = [("z3", [options.z3, "-smt2"]),
               ("cvc5", [options.cvc5, "--incremental"])]
    paths = sorted(golden_outputs(options.folders))
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = {(shown, name): pool.submit(judge, command, path, options.timeout)
                   for path, shown in paths for name, command in solvers}
        failures = 0
        for (shown, name), future in sorted(futures.items()):
            problem = future.result()
            if problem:
                failures += 1
                print(f"FAIL {shown}: {name} rejects it:\n{problem}")
    print(f"{len(paths)} golden outputs, {failures} rejections by z3 or cvc5")
    return 1 if failures or not paths else 0


if __name__ == "__main__":
    sys.exit(main())
