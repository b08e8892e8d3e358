#!/usr/bin/env python3
"""Runs zorv-translate on huge and deeply nested inputs made here.

Each case writes its input to a temporary folder, runs the tool on it and
checks the outcome: correct output, or exit status 1 with one located
diagnostic. A crash, a sanitizer report or a hang (the timeout) fails the
case. Nothing here measures time.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

LOCATED_ERROR = re.compile(rb"^input\.zorv:\d+:\d+: error: .+$", re.M)


def chain(length, use_bit_vectors):
    """A solver with one assertion over a chain of `length` operations, each
    using the one before it once."""
    if use_bit_vectors:
        kind, add, cmp = "bv<8>", "smt.bv.add", "smt.bv.cmp(%v{n}, %x) [pred = ult]"
    else:
        kind, add, cmp = "int", "smt.int.add", "smt.int.cmp(%v{n}, %x) [pred = lt]"
    lines = ["smt.solver {", f'  %x = smt.declare_fun [name_prefix = "x"] : {kind}',
             f"  %v0 = {add}(%x, %x) : {kind}"]
    lines += [f"  %v{i} = {add}(%v{i - 1}, %x) : {kind}" for i in range(1, length)]
    lines += [f"  %c = {cmp.format(n=length - 1)} : bool", "  smt.assert(%c)", "}", ""]
    return "\n".join(lines)


def nested_quantifiers(depth):
    """`depth` quantifiers, each the body of the one around it; the innermost
    body compares the outermost and the innermost variable."""
    # Not indented by depth: the text would grow with its square.
    opening = [f"%q{level} = smt.forall {{\n^bb0(%x{level}: int):" for level in range(depth)]
    closing = [f"smt.yield(%q{level + 1})\n}} : bool" for level in range(depth)]
    innermost = f"%q{depth} = smt.eq(%x0, %x{depth - 1}) : bool"
    return ("smt.solver {\n" + "\n".join(opening) + "\n" + innermost + "\n" +
            "\n".join(reversed(closing)) + "\n  smt.assert(%q0)\n}\n")


def nested_regions(depth):
    return "smt.solver {\n" * depth + "^bb0:\n" + "}\n" * depth


def balanced(text):
    depth = 0
    for c in text:
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth < 0:
                return False
    return depth == 0


class Runner:
    """Runs the cases side by side, each in a folder of its own."""

    def __init__(self, tool, folder, timeout, workers):
        self.tool, self.folder, self.timeout = tool, folder, timeout
        self.pool = concurrent.futures.ThreadPoolExecutor(workers)
        self.pending = []
        self.failures = 0

    def run(self, name, text, args, check):
        folder = os.path.join(self.folder, str(len(self.pending)))
        os.mkdir(folder)
        with open(os.path.join(folder, "input.zorv"), "w") as f:
            f.write(text)
        self.pending.append(self.pool.submit(self.one, name, folder, args, check))

    def one(self, name, folder, args, check):
        start = time.monotonic()
        try:
            done = subprocess.run([self.tool] + args + ["input.zorv"], cwd=folder,
                                  capture_output=True, timeout=self.timeout)
        except subprocess.TimeoutExpired:
            return f"FAIL {name}: no answer within {self.timeout} s"
        finally:
            os.remove(os.path.join(folder, "input.zorv"))
        problem = check(done)
        if problem:
            return (f"FAIL {name}: {problem}\n" +
                    done.stderr[-2000:].decode("utf-8", "replace"))
        return f"ok   {name} ({time.monotonic() - start:.1f} s)"

    def finish(self):
        for future in self.pending:
            line = future.result()
            self.failures += line.startswith("FAIL")
            print(line, flush=True)


def expect_success(predicate, what):
    def check(done):
        if done.returncode != 0:
            return f"exit status {done.returncode}, expected 0"
        if done.stderr:
            return "unexpected diagnostics"
        out = done.stdout.decode()
        if not balanced(out):
            return "unbalanced parentheses in the output"
        if not predicate(out):
            return "output lacks " + what
        return None
    return check


def expect_located_error(message=None):
    def check(done):
        if done.returncode != 1:
            return f"exit status {done.returncode}, expected 1"
        errors = LOCATED_ERROR.findall(done.stderr)
        if len(errors) != 1:
            return f"{len(errors)} located errors, expected 1"
        if message and message.encode() not in errors[0]:
            return f"the error does not say '{message}'"
        return None
    return check


def expect_success_or_located_error(predicate, what):
    """Deep nesting may exceed what the export supports; a clear error is
    then as good as the output, a crash is not."""
    def check(done):
        if done.returncode == 1:
            return expect_located_error()(done)
        return expect_success(predicate, what)(done)
    return check


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--timeout", type=float, default=1200)
    parser.add_argument("--jobs", type=int, default=3,
                        help="cases run side by side (the largest take about 1 GB each)")
    options = parser.parse_args()

    million = 1000000
    digits = "7" * 100000
    with tempfile.TemporaryDirectory() as folder:
        r = Runner(os.path.abspath(options.tool), folder, options.timeout, options.jobs)
        inline = ["--export-smtlib", "--smtlibexport-inline-single-use-values"]
        lets = ["--export-smtlib"]

        text = chain(million, use_bit_vectors=True)
        r.run("1,000,000-operation chain, one let each", text, lets,
              expect_success(lambda out: out.count("(let ((") == million + 1,
                             f"{million + 1} lets"))
        r.run("1,000,000-operation chain, inlined", text, inline,
              expect_success(lambda out: out.count("(bvadd ") == million and
                             "let" not in out, f"{million} nested bvadd terms"))
        del text

        for depth in (10000, 65535):
            text = nested_quantifiers(depth)
            for args, mode in ((lets, "lets"), (inline, "inlined")):
                r.run(f"{depth} nested quantifiers, {mode}", text, args,
                      expect_success_or_located_error(
                          lambda out, d=depth: out.count("(forall ") == d,
                          f"{depth} quantifiers"))

        # Tearing such IR down use by use once took as long as the square of
        # the uses; the tool now leaves it to the context.
        text = ("smt.solver {\n  %p = smt.declare_fun [name_prefix = \"p\"] : bool\n"
                "  %a = smt.and(" + ", ".join(["%p"] * million) + ") : bool\n"
                "  smt.assert(%a)\n}\n")
        r.run("one operation with 1,000,000 uses of one value", text, inline,
              expect_success(lambda out: "(and " + " ".join(["p"] * million) + ")" in out,
                             f"the conjunction of {million} operands"))

        r.run("200,000 nested regions", nested_regions(200000), lets,
              expect_located_error("regions are nested more than"))

        for sign, written in (("", digits), ("-", f"(- {digits})")):
            text = ("smt.solver {\n  %x = smt.declare_fun [name_prefix = \"x\"] : int\n"
                    f"  %c = smt.int.constant [value = {sign}{digits}] : int\n"
                    "  %e = smt.eq(%x, %c) : bool\n  smt.assert(%e)\n}\n")
            for args, mode in ((lets, "lets"), (inline, "inlined")):
                r.run(f"100,000-digit {'negative ' if sign else ''}integer, {mode}",
                      text, args,
                      expect_success(lambda out, w=written: f"(= x {w})" in out,
                                     "the literal with every digit"))

        # A bit-vector literal of a million bits, written in hex when its
        # width allows it.
        for bits, written in (("10" * 500000, "#x" + "a" * 250000),
                              ("1" * 1000001, "#b" + "1" * 1000001)):
            text = ("smt.solver {\n"
                    f"  %c = smt.bv.constant [value = #b{bits}] : bv<{len(bits)}>\n"
                    "  %e = smt.eq(%c, %c) : bool\n  smt.assert(%e)\n}\n")
            r.run(f"{len(bits)}-bit literal", text, inline,
                  expect_success(lambda out, w=written: f"(= {w} {w})" in out,
                                 "the literal in full"))

        r.run("a line of 10,000,000 bytes with an error at its end",
              "smt.solver {" + " " * 10000000 + "%\n}\n", lets,
              expect_located_error())
        r.finish()

    print(f"{r.failures} huge-input case(s) failed")
    return 1 if r.failures else 0


if __name__ == "__main__":
    sys.exit(main())
