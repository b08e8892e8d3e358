#!/usr/bin/env python3
"""Golden tests of the SMT-LIB import.

A test is a script NAME.smt2. Its first comment lines may give the tool's
arguments (`; RUN: --import-smtlib --verbose`); without one they are
`--import-smtlib`. The printed IR must equal NAME.out and standard error
NAME.err (a missing file means empty). The exit status must be 1 when
NAME.err holds an error, 0 otherwise. The tool runs in the test's folder on
the bare file name. With --update the expected files are rewritten.
"""
import argparse
import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "golden"))
import run_golden  # noqa: E402


def args_of(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            text = line.strip()
            if text.startswith("; RUN:"):
                return shlex.split(text[len("; RUN:"):])
            if text and not text.startswith(";"):
                break
    return ["--import-smtlib"]


def check(tool, path, update):
    folder, name = os.path.split(os.path.abspath(path))
    base = os.path.join(folder, name[:-len(".smt2")])
    done = subprocess.run([tool] + args_of(path) + [name], cwd=folder,
                          capture_output=True, timeout=120)
    if update:
        for suffix, data in ((".out", done.stdout), (".err", done.stderr)):
            if data:
                with open(base + suffix, "wb") as f:
                    f.write(data)
            elif os.path.exists(base + suffix):
                os.remove(base + suffix)
        return 0
    expected_out = run_golden.read(base + ".out") or b""
    expected_err = run_golden.read(base + ".err") or b""
    expected_rc = 1 if b": error: " in expected_err else 0
    problems = []
    if done.returncode != expected_rc:
        problems.append(f"exit status {done.returncode}, expected {expected_rc}")
    if done.stdout != expected_out:
        problems.append("standard output differs")
        run_golden.show_diff("stdout", expected_out, done.stdout)
    if done.stderr != expected_err:
        problems.append("standard error differs")
        run_golden.show_diff("stderr", expected_err, done.stderr)
    if problems:
        print(f"FAIL {os.path.relpath(path)}: " + "; ".join(problems))
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("folders", nargs="+")
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    tests = sorted(os.path.join(folder, f) for folder in options.folders
                   for f in os.listdir(folder) if f.endswith(".smt2"))
    failures = sum(check(tool, t, options.update) for t in tests)
    print(f"{len(tests)} import golden tests, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
