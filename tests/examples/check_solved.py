#!/usr/bin/python3
"""Runs the zorv-solve commands of an example's .solved file and compares.

check_solved.py TOOL SOURCE_DIR EXAMPLE.solved

Each "$ zorv-solve ARGS" line is run from SOURCE_DIR (its words are the
arguments, no shell is involved) and must print the lines that follow it,
up to the next command, apart from the seconds column.
"""
import re
import subprocess
import sys

tool, source, solved = sys.argv[1:4]


def without_seconds(text):
    return re.sub(r"  [0-9]+\.[0-9]+ s$", "  S s", text.rstrip("\n"), flags=re.M)


runs, current = [], None
for line in open(solved).read().splitlines():
    if line.startswith("$ zorv-solve "):
        current = (line[len("$ zorv-solve "):].split(), [])
        runs.append(current)
    elif current is not None:
        current[1].append(line)

failed = False
for args, expected in runs:
    result = subprocess.run([tool] + args, cwd=source, capture_output=True,
                            text=True, timeout=120)
    got = without_seconds(result.stdout)
    want = without_seconds("\n".join(expected))
    if result.returncode != 0 or got != want:
        failed = True
        print("zorv-solve %s: exit status %d\n%s\nexpected:\n%s\n%s"
              % (" ".join(args), result.returncode, got, want, result.stderr))
if not runs:
    print("no zorv-solve command in " + solved)
    failed = True
sys.exit(1 if failed else 0)
