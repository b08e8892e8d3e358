#!/usr/bin/env python3
"""Runs zorv-translate on hostile inputs and command lines, one table row each.

Every row gives the input (a file's bytes, a device, an endless stream), the
arguments, the limits the tool runs under (stack, memory, user), and what must
come of it: the exit status, text standard error must hold, text it must not
hold, and for -o what must become of the files. A crash, a hang (the timeout)
or a sanitizer report fails the row.
"""
import argparse
import os
import resource
import shutil
import stat
import subprocess
import sys
import tempfile

import output_safety

GOOD = output_safety.GOOD.encode()
GOOD_OUTPUT = b"""; solver scope 0
(declare-const x (_ BitVec 8))
(assert (let ((tmp (bvadd x #x01)))
        (let ((tmp_0 (bvult tmp x)))
        tmp_0)))
(check-sat)
(reset)
"""
OLD = output_safety.OLD
ERROR = "zorv-translate: error: "


def nested_types(depth):
    """A declaration whose type nests arrays `depth` deep."""
    return (b'smt.solver {\n  %a = smt.declare_fun : ' + b"array<int -> " * depth +
            b"int" + b">" * depth + b"\n}\n")


def nested_attributes(depth):
    return b"test.op [deep = " + b"[" * depth + b"]" * depth + b"]\n"


def endless(line):
    """A process that writes `line` to standard output forever."""
    return [sys.executable, "-c",
            "import sys\nb = %r * 4096\nwhile True: sys.stdout.buffer.write(b)" % line]


def many_values(count):
    """An input whose IR takes far more memory than its text: every value is
    kept until the end."""
    lines = [b"smt.solver {", b"  %x0 = smt.declare_fun : int"]
    lines += [b"  %%x%d = smt.int.add(%%x%d, %%x%d) : int" % (i, i - 1, i - 1)
              for i in range(1, count)]
    return b"\n".join(lines + [b"}", b""])


class Row:
    def __init__(self, name, args, input=None, status=1, error=None, absent=(),
                 stdout=None, stack_kib=None, memory_mib=None, as_nobody=False,
                 files=None, keep=(), stdin=None, release_only=False):
        self.__dict__.update(locals())
        del self.__dict__["self"]


ROWS = [
    # Input that never ends or is no text.
    Row("/dev/zero ends at its first byte", ["--export-smtlib", "/dev/zero"],
        error=["/dev/zero:1:1: error: unexpected byte 0x00: the input is not IR text",
               "\\x00\\x00"], absent=["\0"]),
    Row("a NUL byte in a later line is located",
        ["--export-smtlib", "in.zorv"], input=b"smt.solver {\n  %x\0 = 1\n}\n",
        error=["in.zorv:2:5: error: unexpected byte 0x00: the input is not IR text",
               "  %x\\x00 = 1\n    ^\n"]),
    Row("NUL bytes in a comment and a string are text",
        ["--print-ir", "--allow-unregistered", "in.zorv"],
        input=b'// \0\ntest.op [s = "a\0b"]\n', status=0),
    Row("an endless stream of valid lines runs out of memory cleanly",
        ["--export-smtlib", "-o", "out.smt2"], stdin=endless(b"smt.solver {\n"),
        memory_mib=400, release_only=True,
        error=[ERROR + "out of memory while reading '<stdin>'"],
        files={"out.smt2": OLD}),
    Row("IR larger than the memory limit fails cleanly with -o",
        ["--export-smtlib", "in.zorv", "-o", "out.smt2"], input=many_values(1500000),
        memory_mib=200, release_only=True,
        error=[ERROR + "out of memory while parsing 'in.zorv'"],
        files={"out.smt2": OLD}),
    Row("a directory as input", ["--export-smtlib", "."],
        error=[ERROR + "cannot read '.': Is a directory"]),
    Row("a missing input", ["--export-smtlib", "missing.zorv"],
        error=[ERROR + "cannot open 'missing.zorv': No such file or directory"]),

    # Small stacks.
    Row("a 64 KiB stack is enough", ["--export-smtlib", "in.zorv"], input=GOOD,
        stack_kib=64, status=0, stdout=GOOD_OUTPUT, release_only=True),
    Row("a stack too small to start is one error", ["--export-smtlib", "in.zorv"],
        input=GOOD, stack_kib=24,
        error=[ERROR + "the stack is too small: "]),
    Row("deeply nested types on a small stack stop with an error",
        ["--export-smtlib", "in.zorv"], input=nested_types(256), stack_kib=64,
        release_only=True,
        error=["in.zorv:2:", " deep do not fit on this thread's stack"]),
    Row("deeply nested attribute arrays on a small stack stop with an error",
        ["--print-ir", "--allow-unregistered", "in.zorv"],
        input=nested_attributes(256), stack_kib=64,
        release_only=True,
        error=["in.zorv:1:", " deep do not fit on this thread's stack"]),

    # -o.
    Row("-o naming the input is refused", ["--export-smtlib", "in.zorv", "-o", "in.zorv"],
        input=GOOD, error=[ERROR + "cannot write 'in.zorv': it is the input file"],
        files={"in.zorv": GOOD}),
    Row("-o naming a hard link of the input is refused",
        ["--export-smtlib", "in.zorv", "-o", "hard.zorv"], input=GOOD,
        error=[ERROR + "cannot write 'hard.zorv': it is the input file"],
        files={"in.zorv": GOOD}, keep=["hard-link"]),
    Row("-o naming the input through a symbolic link is refused",
        ["--export-smtlib", "link.zorv", "-o", "in.zorv"], input=GOOD,
        error=[ERROR + "cannot write 'in.zorv': it is the input file"],
        files={"in.zorv": GOOD}, keep=["symbolic-link"]),
    Row("-o naming the file standard input reads is refused",
        ["--export-smtlib", "-o", "in.zorv"], input=GOOD, stdin="in.zorv",
        error=[ERROR + "cannot write 'in.zorv': it is the input file"],
        files={"in.zorv": GOOD}),
    Row("-o naming a read-only file of another user is refused",
        ["--export-smtlib", "in.zorv", "-o", "out.smt2"], input=GOOD, as_nobody=True,
        error=[ERROR + "cannot write 'out.smt2': Permission denied"],
        files={"out.smt2": OLD}, keep=["read-only-output"]),
    Row("a replaced file keeps its mode",
        ["--export-smtlib", "in.zorv", "-o", "out.smt2"], input=GOOD, status=0,
        files={"out.smt2": GOOD_OUTPUT}, keep=["mode-640"]),

    # Usage errors: status 1 and the tool's form.
    Row("an unknown option", ["--bogus"],
        error=[ERROR + "the following argument was not expected: --bogus (see --help)"]),
    Row("a bad --color", ["--export-smtlib", "--color=pink", "in.zorv"], input=GOOD,
        error=[ERROR + "--color: pink not in {auto,always,never} (see --help)"]),
    Row("two inputs", ["--export-smtlib", "a.zorv", "b.zorv"],
        error=[ERROR + "the following argument was not expected: b.zorv (see --help)"]),
    Row("a bad value of a translation option",
        ["--export-smtlib", "--smtlibexport-inline-single-use-values=maybe", "in.zorv"],
        input=GOOD, error=[ERROR + "could not convert: "
                           "--smtlibexport-inline-single-use-values = maybe"]),
    Row("a translation option given twice",
        ["--export-smtlib", "--smtlibexport-inline-single-use-values",
         "--smtlibexport-inline-single-use-values", "in.zorv"], input=GOOD,
        error=[ERROR + "--smtlibexport-inline-single-use-values: "]),
    Row("-o without a file", ["--export-smtlib", "-o"],
        error=[ERROR + "-o: 1 required FILE missing (see --help)"]),
    Row("no translation", ["in.zorv"], input=GOOD,
        error=[ERROR + "name a translation, such as --export-smtlib (see --help)"]),
    Row("two translations", ["--export-smtlib", "--print-ir", "in.zorv"], input=GOOD,
        error=[ERROR + "only one translation may be named, got --export-smtlib and --print-ir"]),
    Row("=false switches an option off",
        ["--export-smtlib", "--smtlibexport-inline-single-use-values=false", "in.zorv"],
        input=GOOD, status=0, stdout=GOOD_OUTPUT),
    Row("--help", ["--help"], status=0),
    Row("--version", ["--version"], status=0, stdout=b"zorv-translate 0.1.0\n"),

    # What diagnostics show of the input.
    Row("escape sequences in a source line are shown escaped",
        ["--export-smtlib", "in.zorv"],
        input=b"smt.solver {\n  %x = smt.declare_fun : bv<8>\x1b[2J\x07\n}\n",
        error=["in.zorv:2:31: error: unexpected byte 0x1b\n"
               "  %x = smt.declare_fun : bv<8>\\x1b[2J\\x07\n"
               "                              ^\n"], absent=["\x1b", "\x07"]),
    Row("a byte-order mark is named", ["--export-smtlib", "in.zorv"],
        input=b"\xef\xbb\xbf" + GOOD,
        error=["in.zorv:1:1: error: unexpected UTF-8 byte-order mark\n"
               "\\xef\\xbb\\xbfsmt.solver {\n^\n"]),
    Row("text-reordering marks are escaped, other UTF-8 is shown",
        ["--export-smtlib", "in.zorv"],
        input="smt.solver {\n  // é\u202e\n  %x = smt.nope : bool\n}\n".encode(),
        error=["in.zorv:3:8: error: "], absent=["\u202e"]),
    Row("a control character in a name is escaped in the message",
        ["--export-smtlib", "in.zorv"],
        input=b'smt.solver {\n  %x = smt.declare_fun [name_prefix = "a\\1b[31m"] : bool\n}\n',
        error=["in.zorv:2:8: error: name prefix cannot be an SMT-LIB symbol"],
        absent=["\x1b"]),

    # Solver limits under --verbose.
    Row("--verbose notes a bit-vector z3 rejects",
        ["--export-smtlib", "--verbose", "in.zorv"], status=0,
        input=b"smt.solver {\n  %x = smt.declare_fun : bv<459730911>\n}\n",
        error=["in.zorv:2:8: note: z3 rejects bit-vectors wider than 459730910 bits; "
               "this one has 459730911"]),
    Row("--verbose notes a push that solvers take long over",
        ["--export-smtlib", "--verbose", "in.zorv"], status=0,
        input=b"smt.solver {\n  smt.push [count = 4294967295]\n}\n",
        error=["in.zorv:2:3: note: z3 and cvc5 open the 4294967295 scopes of this push"]),
    Row("without --verbose no notes", ["--export-smtlib", "in.zorv"], status=0,
        input=b"smt.solver {\n  smt.push [count = 4294967295]\n}\n", absent=["note:"]),
]


def prepare(row, folder):
    if row.input is not None:
        with open(os.path.join(folder, "in.zorv"), "wb") as f:
            f.write(row.input)
    for name, contents in (row.files or {}).items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(OLD)
    if "hard-link" in row.keep:
        os.link(os.path.join(folder, "in.zorv"), os.path.join(folder, "hard.zorv"))
    if "symbolic-link" in row.keep:
        os.symlink("in.zorv", os.path.join(folder, "link.zorv"))
    if "mode-640" in row.keep:
        os.chmod(os.path.join(folder, "out.smt2"), 0o640)
    if "read-only-output" in row.keep:
        os.chmod(os.path.join(folder, "out.smt2"), 0o444)
        os.chmod(folder, 0o777)


def limits(row):
    def apply():
        if row.stack_kib:
            resource.setrlimit(resource.RLIMIT_STACK, (row.stack_kib << 10,) * 2)
        if row.memory_mib:
            resource.setrlimit(resource.RLIMIT_AS, (row.memory_mib << 20,) * 2)
        if row.as_nobody:
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
    return apply


def check(row, tool, folder):
    """The problems of one row, or None when it does not apply here."""
    stdin = subprocess.DEVNULL
    feeder = None
    if isinstance(row.stdin, list):
        feeder = subprocess.Popen(row.stdin, stdout=subprocess.PIPE)
        stdin = feeder.stdout
    elif row.stdin:
        stdin = open(os.path.join(folder, row.stdin), "rb")
    try:
        done = subprocess.run([tool] + row.args, cwd=folder, stdin=stdin,
                              capture_output=True, preexec_fn=limits(row), timeout=120)
    finally:
        if feeder:
            feeder.kill()
            feeder.wait()
        if stdin not in (subprocess.DEVNULL, None) and not feeder:
            stdin.close()
    err = done.stderr.decode("utf-8", "replace")
    problems = []
    if done.returncode != row.status:
        problems.append(f"exit status {done.returncode}, expected {row.status}")
    for text in row.error or []:
        if text not in err:
            problems.append(f"standard error lacks {text!r}")
    for text in row.absent:
        if text in err:
            problems.append(f"standard error holds {text!r}")
    if row.status == 1 and not err.startswith(ERROR) and ": error: " not in err.split("\n")[0]:
        problems.append("the first line is not in the tool's error form")
    if row.stdout is not None and done.stdout != row.stdout:
        problems.append(f"standard output is {done.stdout[:200]!r}")
    for name, contents in (row.files or {}).items():
        with open(os.path.join(folder, name), "rb") as f:
            if f.read() != contents:
                problems.append(f"{name} holds other text")
    if "mode-640" in row.keep and stat.S_IMODE(os.stat(os.path.join(folder, "out.smt2")).st_mode) != 0o640:
        problems.append("the mode of the replaced file changed")
    left = [n for n in os.listdir(folder) if n.startswith(".zorv-translate-")]
    if left:
        problems.append(f"temporary files left behind: {left}")
    if problems:
        problems.append(f"standard error was {err[:600]!r}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--sanitized", action="store_true",
                        help="the tool is built with sanitizers: memory limits do not "
                             "apply and frames are larger")
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    failures = 0
    for row in ROWS:
        if row.release_only and options.sanitized:
            print(f"skip {row.name} (sanitizers)")
            continue
        if row.as_nobody and os.geteuid() != 0:
            print(f"skip {row.name} (needs root to run as another user)")
            continue
        folder = tempfile.mkdtemp(prefix="zorv-hostile-")
        try:
            prepare(row, folder)
            problems = check(row, tool, folder)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        if problems:
            failures += 1
            print(f"FAIL {row.name}: " + "; ".join(problems))
        else:
            print(f"ok   {row.name}")
    print(f"{failures} of {len(ROWS)} hostile-input rows failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
