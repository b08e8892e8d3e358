#!/usr/bin/env python3
"""The export's golden outputs go through import and export again.

For every golden export test that succeeds, its expected script NAME.smt2
is imported (zorv-translate --import-smtlib) and exported once more with
the arguments of the same RUN line. The result must be the same script,
byte for byte, except for the tests named in KNOWN_DIFFERENCES (beside
this file), where the import cannot give back the same IR (docs/import.md
says why for each reason); for those, z3 and cvc5 must give the same
answers to both scripts.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "golden"))
import run_golden  # noqa: E402
from import_test_support import answers  # noqa: E402


def known_differences():
    known = {}
    with open(os.path.join(HERE, "KNOWN_DIFFERENCES")) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                name, reason = line.split(None, 1)
                known[name] = reason
    return known


def trip(tool, script, args, timeout):
    imported = subprocess.run([tool, "--import-smtlib", script],
                              capture_output=True, timeout=timeout)
    if imported.returncode != 0:
        return None, imported.stderr.decode("utf-8", "replace")
    exported = subprocess.run([tool] + args + ["-"], input=imported.stdout,
                              capture_output=True, timeout=timeout)
    if exported.returncode != 0:
        return None, exported.stderr.decode("utf-8", "replace")
    return exported.stdout, ""


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--solver-timeout", type=float, default=5)
    parser.add_argument("folder")
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    known = known_differences()
    failures = checked = 0
    seen = set()
    for name in sorted(os.listdir(options.folder)):
        if not name.endswith(".zorv"):
            continue
        path = os.path.join(options.folder, name)
        stem = name[:-len(".zorv")]
        for variant, args in run_golden.runs_of(path):
            if "--export-smtlib" not in args:
                continue
            label = stem + ("." + variant if variant else "")
            base = os.path.join(options.folder, label)
            if os.path.exists(base + ".err") or not os.path.exists(base + ".smt2"):
                continue
            checked += 1
            seen.add(label)
            expected = run_golden.read(base + ".smt2")
            actual, error = trip(tool, base + ".smt2", args, options.timeout)
            if actual is None:
                failures += 1
                print(f"FAIL {label}: the trip failed\n{error}")
            elif actual == expected:
                if label in known:
                    failures += 1
                    print(f"FAIL {label}: listed in KNOWN_DIFFERENCES but the "
                          "trip now gives the same script")
            elif label not in known:
                failures += 1
                print(f"FAIL {label}: the trip gives another script")
                run_golden.show_diff("script", expected, actual)
            else:
                before = answers(expected, options.solver_timeout)
                after = answers(actual, options.solver_timeout)
                if before != after:
                    failures += 1
                    print(f"FAIL {label}: answers {before} before the trip, "
                          f"{after} after it")
    for label in sorted(set(known) - seen):
        failures += 1
        print(f"FAIL {label}: listed in KNOWN_DIFFERENCES but not a golden "
              "export output")
    print(f"{checked} golden scripts, {failures} failed the round trip")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
