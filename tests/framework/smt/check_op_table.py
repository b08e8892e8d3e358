#!/usr/bin/env python3
"""Shows that the op table is complete by construction: the sources that
expand it build with the table as it is, and stop building when a row is
missing, lacks a column or contradicts itself.

  check_op_table.py --cxx COMPILER --table SMTOpTable.h -I DIR ... SOURCE ...

Each case copies the table with one change into a folder that comes first on
the include path and compiles every SOURCE with -fsyntax-only.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile


def row_of(table, op_class):
    match = re.search(r"^  X\(%s,.*\n" % re.escape(op_class), table, re.M)
    if not match:
        sys.exit("check_op_table.py: no row for %s in the table" % op_class)
    return match


def without_row(op_class):
    def change(table):
        row = row_of(table, op_class)
        return table[: row.start()] + table[row.end():]
    return change


def replace_in_row(op_class, old, new):
    def change(table):
        row = row_of(table, op_class)
        text = row.group(0)
        if old not in text:
            sys.exit("check_op_table.py: %r not in the row of %s" % (old, op_class))
        return table[: row.start()] + text.replace(old, new, 1) + table[row.end():]
    return change


# (what the case shows, the change, whether the sources must still build)
CASES = [
    ("the table as it is builds", lambda table: table, True),
    ("an op class without its row does not build", without_row("ExtractOp"), False),
    ("a quantifier without its row does not build", without_row("ExistsOp"), False),
    ("a row without its SMT-LIB name does not build",
     replace_in_row("BVAddOp", ',      "bvadd"', ""), False),
    ("a binary term written as a unary form does not build",
     replace_in_row("BVMulOp", "Nothing,        Binary", "Nothing,        Unary"), False),
    ("a class made from its row with a result it cannot infer does not build",
     replace_in_row("IntSubOp", "Int,           ()", "Custom,        ()"), False),
]


def compile_all(compiler, includes, sources):
    errors = []
    for source in sources:
        run = subprocess.run(
            [compiler, "-std=c++20", "-fsyntax-only", "-fno-exceptions"]
            + ["-I" + d for d in includes] + [source],
            capture_output=True, text=True)
        if run.returncode != 0:
            errors.append(run.stderr)
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("-I", dest="includes", action="append", default=[])
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    with open(args.table) as f:
        table = f.read()

    def run_case(case):
        what, change, must_build = case
        with tempfile.TemporaryDirectory() as scratch:
            target = os.path.join(scratch, "zorv", "Dialect", "SMT")
            os.makedirs(target)
            with open(os.path.join(target, "SMTOpTable.h"), "w") as f:
                f.write(change(table))
            errors = compile_all(args.cxx, [scratch] + args.includes, args.sources)
        return what, (not errors) == must_build, errors

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        for what, ok, errors in pool.map(run_case, CASES):
            print("%s: %s" % ("ok" if ok else "FAILED", what))
            if not ok:
                failed += 1
                if errors:
                    print(errors[0][:4000])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
