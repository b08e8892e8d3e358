#!/usr/bin/env python3
"""Runs golden tests of zorv-translate.

A test is a file NAME.zorv. Its first comment lines may name the tool's
arguments, once or per variant:

    // RUN: --export-smtlib --smtlibexport-inline-single-use-values
    // RUN(nested): --export-smtlib

Without a RUN line the arguments are `--export-smtlib`. Each run's standard
output must equal NAME.smt2 (NAME.VARIANT.smt2 for a variant) and its
standard error NAME.err (NAME.VARIANT.err); runs that print IR rather
than SMT-LIB (no --export-smtlib) keep their output in NAME.out. A missing
.err means empty
standard error and exit status 0, a present one means exit status 1. A
missing .smt2 means empty standard output. The tool runs in the test's
folder on the bare file name, so diagnostics name the file as `NAME.zorv`.

With --update the expected files are rewritten from what the tool does;
review the diff before committing it.
"""
import argparse
import difflib
import os
import re
import shlex
import subprocess
import sys

RUN_LINE = re.compile(r"^//\s*RUN(?:\((?P<variant>[A-Za-z0-9_-]+)\))?:(?P<args>.*)$")


def runs_of(path):
    runs = []
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            match = RUN_LINE.match(line.strip())
            if match:
                runs.append((match.group("variant"), shlex.split(match.group("args"))))
            elif line.strip() and not line.lstrip().startswith("//"):
                break
    return runs or [(None, ["--export-smtlib"])]


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def show_diff(label, expected, actual):
    lines = difflib.unified_diff(
        expected.decode("utf-8", "replace").splitlines(keepends=True),
        actual.decode("utf-8", "replace").splitlines(keepends=True),
        fromfile="expected " + label, tofile="actual " + label)
    sys.stdout.writelines(lines)
    print()


def check(tool, path, update, timeout):
    folder, name = os.path.split(os.path.abspath(path))
    stem = name[:-len(".zorv")]
    failures = 0
    for variant, args in runs_of(path):
        base = os.path.join(folder, stem + ("." + variant if variant else ""))
        out_suffix = ".smt2" if "--export-smtlib" in args else ".out"
        try:
            done = subprocess.run([tool] + args + [name], cwd=folder,
                                  capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            print(f"FAIL {base}.zorv: timed out after {timeout} s")
            failures += 1
            continue
        if update:
            for suffix, data in ((out_suffix, done.stdout), (".err", done.stderr)):
                if data:
                    with open(base + suffix, "wb") as f:
                        f.write(data)
                elif os.path.exists(base + suffix):
                    os.remove(base + suffix)
            continue
        expected_out = read(base + out_suffix) or b""
        expected_err = read(base + ".err")
        expected_rc = 1 if expected_err else 0
        problems = []
        if done.returncode != expected_rc:
            problems.append(f"exit status {done.returncode}, expected {expected_rc}")
        if done.stdout != expected_out:
            problems.append("standard output differs")
        if done.stderr != (expected_err or b""):
            problems.append("standard error differs")
        if problems:
            failures += 1
            print(f"FAIL {os.path.relpath(base)} ({' '.join(args)}): " + "; ".join(problems))
            if done.stdout != expected_out:
                show_diff("stdout", expected_out, done.stdout)
            if done.stderr != (expected_err or b""):
                show_diff("stderr", expected_err or b"", done.stderr)
    return failures


def check_roundtrip(tool, path, timeout):
    """Printed IR must parse back and print the same again."""
    folder, name = os.path.split(os.path.abspath(path))
    # Printed with the same options as the test it came from.
    source = os.path.join(folder, name[:-len(".out")] + ".zorv")
    args = runs_of(source)[0][1] if os.path.exists(source) else ["--print-ir"]
    done = subprocess.run([tool] + args + [name], cwd=folder,
                          capture_output=True, timeout=timeout)
    expected = read(path)
    if done.returncode != 0 or done.stdout != expected:
        print(f"FAIL round trip of {os.path.relpath(path)} (exit {done.returncode})")
        show_diff("printed IR", expected, done.stdout)
        sys.stdout.write(done.stderr.decode("utf-8", "replace"))
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="path of zorv-translate")
    parser.add_argument("--update", action="store_true",
                        help="rewrite the expected files")
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--roundtrip", action="store_true",
                        help="check that every .out file prints back unchanged")
    parser.add_argument("paths", nargs="+", help="test files or folders")
    options = parser.parse_args()

    suffix = ".out" if options.roundtrip else ".zorv"
    tests = []
    for path in options.paths:
        if os.path.isdir(path):
            for root, _, files in os.walk(path):
                tests += [os.path.join(root, f) for f in sorted(files) if f.endswith(suffix)]
        else:
            tests.append(path)
    tests.sort()
    if options.roundtrip:
        failures = sum(check_roundtrip(os.path.abspath(options.tool), t, options.timeout)
                       for t in tests)
        print(f"{len(tests)} printed files, {failures} did not round-trip")
        return 1 if failures else 0
    failures = sum(check(os.path.abspath(options.tool), t, options.update, options.timeout)
                   for t in tests)
    print(f"{len(tests)} golden tests, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
