#!/usr/bin/env python3
"""The import on hostile input made here: nesting a million levels deep, a
million nested lets, huge numerals, sorts nested to the limit and past it,
unbalanced parentheses.

Each case must either import (and, where it says so, export again) or fail
with one located diagnostic; a crash, a sanitizer report or a hang (the
timeout) fails it. Nothing here measures time.
"""
import argparse
import re
import subprocess
import sys

from import_test_support import run_cases

LOCATED_ERROR = re.compile(rb"^<stdin>:\d+:\d+: error: .+$", re.M)
N = 10**6


def nested_not(depth):
    return ("(declare-const p Bool)\n(assert " + "(not " * depth + "p" +
            ")" * depth + ")\n(check-sat)\n")


def nested_lets(count):
    """One assertion under `count` nested lets, each binding a term over the
    one before, the way the export writes a chain."""
    lets = ["(let ((t0 (bvadd x #x01))) "]
    lets += [f"(let ((t{i} (bvadd t{i - 1} x))) " for i in range(1, count)]
    return ("(declare-const x (_ BitVec 8))\n(assert " + "".join(lets) +
            f"(bvult t{count - 1} x)" + ")" * count + ")\n(check-sat)\n")


def shadowing_lets(count):
    """`count` lets that all bind the same name."""
    return ("(declare-const x Int)\n(assert " + "(let ((x (+ x 1))) " * count +
            "(> x 0)" + ")" * count + ")\n")


def wide_application(count):
    return ("(declare-const x Int)\n(assert (distinct " + "x " * count +
            "))\n")


CASES = [
    # name, input, expected: "ok", "roundtrip" (import and export) or an
    # error message that must appear in the located diagnostic
    ("nested-not", nested_not(N), "roundtrip"),
    ("nested-lets", nested_lets(N), "roundtrip"),
    ("shadowing-lets", shadowing_lets(N), "ok"),
    ("wide-application", wide_application(N), "ok"),
    ("nested-unclosed", "(assert " + "(and true " * N, "is not closed"),
    ("nested-closing", "(assert true)" + ")" * N, "expected '(' and a command"),
    # Sorts nest as deep as the IR text reads back, and no deeper, so that
    # whatever the import writes can be parsed again.
    ("nested-sort", "(declare-const a " + "(Array Int " * N + "Int" + ")" * N +
     ")\n", "sorts nested more than 256 levels deep"),
    ("deepest-sort", "(declare-const a " + "(Array Int " * 256 + "Int" +
     ")" * 256 + ")\n", "roundtrip"),
    ("deepest-function-sort", "(declare-fun f (" + "(Array Int " * 255 +
     "Int" + ")" * 255 + ") Int)\n", "roundtrip"),
    ("too-deep-defined-sort", "(declare-sort S0 0)\n" +
     "(define-sort A (X) (Array X X))\n" +
     "".join(f"(define-sort S{i} () (A S{i - 1}))\n" for i in range(1, 258)),
     "sorts nested more than 256 levels deep"),
    ("nested-skipped", "(get-value " + "(" * N + ")" * N + ")\n", "ok"),
    ("nested-quantifiers", "(assert " + "(forall ((x Int)) " * 2000 + "true" +
     ")" * 2000 + ")\n", "quantifiers nested more than 1000 deep"),
    ("huge-numeral", "(declare-const x Int)\n(assert (> x " + "7" * N + "))\n",
     "roundtrip"),
    ("huge-bv-literal", "(declare-const x (_ BitVec 4000000))\n(assert (= x #x" +
     "f" * N + "))\n", "roundtrip"),
    ("huge-bv-constant", "(assert (= (_ bv" + "9" * 1000 + " 8) #x00))\n",
     "does not fit in its width"),
    ("huge-width", "(declare-const x (_ BitVec 99999999999999999999))\n",
     "is too large"),
    ("many-pushes", "(push 4294967295)(pop 4294967295)" * 1000 + "\n", "ok"),
    ("invalid-utf8", "(assert \xff\xfe)", "invalid UTF-8"),
]


def run(tool, case, timeout):
    name, text, expected = case
    data = text.encode("latin-1") if "\xff" in text else text.encode()
    imported = subprocess.run([tool, "--import-smtlib", "-"], input=data,
                              capture_output=True, timeout=timeout)
    if expected in ("ok", "roundtrip"):
        if imported.returncode != 0:
            return f"{name}: exit {imported.returncode}\n{imported.stderr[:2000]!r}"
        if expected == "roundtrip":
            exported = subprocess.run([tool, "--export-smtlib", "-"],
                                      input=imported.stdout,
                                      capture_output=True, timeout=timeout)
            if exported.returncode != 0:
                return f"{name}: export failed\n{exported.stderr[:2000]!r}"
        return None
    errors = LOCATED_ERROR.findall(imported.stderr)
    if imported.returncode != 1 or len(errors) != 1 or \
            expected.encode() not in errors[0] or imported.stdout:
        return (f"{name}: expected one located error with '{expected}', got "
                f"exit {imported.returncode}\n{imported.stderr[:2000]!r}")
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--jobs", type=int, default=3)
    options = parser.parse_args()
    return run_cases(CASES, lambda c: run(options.tool, c, options.timeout),
                     options.jobs, "hostile inputs")


if __name__ == "__main__":
    sys.exit(main())
