#!/usr/bin/env python3
"""Feeds every golden script of a successful export to SMT solvers.

A golden NAME.smt2 (or NAME.VARIANT.smt2) whose run succeeds (no matching
.err file) must be accepted by each solver given: exit status 0 and no
"(error" in its output. Solver warnings on standard error are ignored.
"""
import argparse
import os
import subprocess
import sys


def scripts(folder):
    for name in sorted(os.listdir(folder)):
        if name.endswith(".smt2") and not os.path.exists(
                os.path.join(folder, name[:-len(".smt2")] + ".err")):
            yield os.path.join(folder, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--z3", help="path of z3")
    parser.add_argument("--cvc5", help="path of cvc5")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("folder")
    options = parser.parse_args()

    solvers = []
    if options.z3:
        solvers.append(("z3", [options.z3, "-smt2"]))
    if options.cvc5:
        solvers.append(("cvc5", [options.cvc5, "--incremental"]))
    if not solvers:
        print("no solver given")
        return 1

    checked = failures = 0
    for path in scripts(options.folder):
        if os.path.getsize(path) == 0:
            continue
        checked += 1
        for name, command in solvers:
            done = subprocess.run(command + [path], capture_output=True,
                                  timeout=options.timeout)
            output = done.stdout.decode("utf-8", "replace")
            if done.returncode != 0 or "(error" in output:
                failures += 1
                print(f"FAIL {name} rejects {os.path.relpath(path)} "
                      f"(exit {done.returncode}):")
                sys.stdout.write(output)
                sys.stdout.write(done.stderr.decode("utf-8", "replace"))
    print(f"{checked} scripts checked, {failures} rejections")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
