#!/usr/bin/env python3
"""Symbols the dialect lacks are imported as terms of the symbols it has.

For each case a script defines r as the term; it is imported and exported,
and the exported script (which computes r with the dialect's operations) is
joined with the original term under another name. z3 and cvc5 must find
the two different values impossible (unsat).
"""
import argparse
import subprocess
import sys

from import_test_support import run, run_cases

DECLS = """(declare-const x (_ BitVec 8))
(declare-const y (_ BitVec 8))
(declare-const i Int)
(declare-const j Int)
(declare-const k Int)
(declare-const a Bool)
(declare-const b Bool)
(declare-const c Bool)
"""
BV8, BV1, INT, BOOL = "(_ BitVec 8)", "(_ BitVec 1)", "Int", "Bool"
# (sort of r, term, solvers that know every symbol of the term)
CASES = [
    (BV8, "(bvsub x y)", None),
    (BV8, "(bvnand x y)", None),
    (BV8, "(bvnor x y)", None),
    (BV8, "(bvxnor x y)", None),
    (BV1, "(bvcomp x y)", None),
    ("(_ BitVec 11)", "((_ zero_extend 3) x)", None),
    ("(_ BitVec 11)", "((_ sign_extend 3) x)", None),
    ("(_ BitVec 9)", "((_ sign_extend 1) x)", None),
    (BV8, "((_ rotate_left 3) x)", None),
    (BV8, "((_ rotate_right 3) x)", None),
    (BV8, "((_ rotate_left 11) x)", None),
    (BV8, "((_ rotate_right 8) x)", None),
    ("(_ BitVec 24)", "((_ repeat 3) x)", None),
    (BV8, "(bvadd x y x)", None),
    (BV8, "(bvand x y (bvnot x))", None),
    ("(_ BitVec 24)", "(concat x y x)", None),
    (INT, "(- i)", None),
    (INT, "(- i j k)", None),
    (INT, "(abs i)", None),
    (INT, "(div i j k)", None),
    (BOOL, "((_ divisible 3) i)", ["cvc5"]),
    (BOOL, "(< i j k)", None),
    (BOOL, "(>= i j k)", None),
    (BOOL, "(=> a b c)", None),
    (BOOL, "(xor a b c)", None),
    (BOOL, "(distinct i j k)", None),
    (BOOL, "(= a b c)", None),
]


def check(tool, case, limit):
    sort, term, solvers = case
    source = (DECLS + f"(declare-const r {sort})\n(assert (= r {term}))\n").encode()
    imported = subprocess.run([tool, "--import-smtlib", "-"], input=source,
                              capture_output=True, timeout=60)
    exported = subprocess.run([tool, "--export-smtlib", "-"],
                              input=imported.stdout, capture_output=True,
                              timeout=60)
    if imported.returncode or exported.returncode:
        return f"{term}: the trip failed: " + (imported.stderr +
                                                exported.stderr).decode()
    script = exported.stdout.decode()
    assert script.endswith("(reset)\n")
    script = script[:-len("(reset)\n")]
    script += (f"(declare-const original {sort})\n(assert (= original {term}))\n"
               "(assert (distinct r original))\n(check-sat)\n")
    problems = []
    for solver in solvers or ["z3", "cvc5"]:
        answer = run(solver, script.encode(), limit)
        if answer != ("unsat",):
            problems.append(f"{solver} says {answer}")
    return f"{term}: " + ", ".join(problems) if problems else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--solver-timeout", type=float, default=5)
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    return run_cases(CASES,
                     lambda c: check(options.tool, c, options.solver_timeout),
                     options.jobs, "lowered symbols")


if __name__ == "__main__":
    sys.exit(main())
