#!/usr/bin/env python3
"""Checks that sharing values across assertions changes no answer.

Every golden and example input that exports without error is exported with
and without --smtlibexport-share-across-assertions (with and without
inlining); where the scripts differ, z3 and cvc5 must give the same answers
to both. A term used by many assertions must also come out once with
sharing: the script stays linear in the input.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

SHARE = "--smtlibexport-share-across-assertions"
INLINE = "--smtlibexport-inline-single-use-values"
ANSWER = re.compile(rb"^(sat|unsat|unknown)$", re.M)


def inputs(folders):
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name.endswith(".zorv"):
                yield os.path.join(folder, name)


def export(tool, path, flags):
    done = subprocess.run([tool, "--export-smtlib"] + flags + [path],
                          capture_output=True, timeout=120)
    return done.stdout if done.returncode == 0 else None


def answers(command, script, timeout):
    try:
        done = subprocess.run(command, input=script, capture_output=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return "timeout"
    return ANSWER.findall(done.stdout)


def shared_term(assertions, depth):
    """One chain of `depth` additions, compared with a new constant by each
    of `assertions` assertions."""
    lines = ["smt.solver {", '  %x = smt.declare_fun [name_prefix = "x"] : int',
             "  %v0 = smt.int.add(%x, %x) : int"]
    lines += [f"  %v{i} = smt.int.add(%v{i - 1}, %x) : int" for i in range(1, depth)]
    for k in range(assertions):
        lines += [f"  %c{k} = smt.int.constant [value = {k}] : int",
                  f"  %a{k} = smt.int.cmp(%v{depth - 1}, %c{k}) [pred = gt] : bool",
                  f"  smt.assert(%a{k})"]
    return "\n".join(lines + ["}", ""])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--z3", default="z3")
    parser.add_argument("--cvc5", default="cvc5")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("folders", nargs="+")
    options = parser.parse_args()
    solvers = {"z3": [options.z3, "-smt2", "-in"],
               "cvc5": [options.cvc5, "--incremental", "--lang=smt2"]}

    jobs = []
    for path in inputs(options.folders):
        for extra in ([], [INLINE]):
            plain = export(options.tool, path, extra)
            if plain is None:
                continue
            shared = export(options.tool, path, extra + [SHARE])
            if shared is None:
                print(f"FAIL {path} {' '.join(extra)}: fails only with sharing")
                return 1
            if shared != plain:
                jobs.append((path, extra, plain, shared))

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        futures = {}
        for path, extra, plain, shared in jobs:
            for name, command in solvers.items():
                futures[pool.submit(answers, command, plain, options.timeout),
                        pool.submit(answers, command, shared, options.timeout)] = (
                            path, extra, name)
        for (plain, shared), (path, extra, name) in futures.items():
            if plain.result() != shared.result():
                failures += 1
                print(f"FAIL {path} {' '.join(extra)}: {name} answers "
                      f"{plain.result()} without sharing, {shared.result()} with it")
    print(f"{len(jobs)} scripts that sharing changes, compared on {len(solvers)} solvers")

    # Linear output: the term is written once, not once per assertion.
    text = shared_term(assertions=500, depth=200)
    with open("shared-term.zorv", "w") as f:
        f.write(text)
    plain = export(options.tool, "shared-term.zorv", [])
    shared = export(options.tool, "shared-term.zorv", [SHARE])
    os.remove("shared-term.zorv")
    if shared is None or len(shared) > len(text):
        failures += 1
        print(f"FAIL the shared term: {len(shared or b'')} bytes of script for "
              f"{len(text)} bytes of input")
    elif plain is None or len(plain) < 50 * len(shared):
        failures += 1
        print(f"FAIL the shared term without sharing is only {len(plain or b'')} bytes")
    elif answers(solvers["z3"], plain, options.timeout) != answers(
            solvers["z3"], shared, options.timeout):
        failures += 1
        print("FAIL the shared term: z3 answers differ")
    print(f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
