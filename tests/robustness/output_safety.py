#!/usr/bin/env python3
"""Checks that zorv-translate loses no output and hides no write error.

With -o FILE, any failure (of the input, of the translation, of the disk or
of the folder) must leave FILE as it was, leave no temporary file behind and
say why; a write error on standard output must be reported. Cases that need
root (device nodes, a small file system of its own) are skipped elsewhere,
and the run says so.
"""
import argparse
import contextlib
import os
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

GOOD = """smt.solver {
  %x = smt.declare_fun [name_prefix = "x"] : bv<8>
  %one = smt.bv.constant [value = #x01] : bv<8>
  %sum = smt.bv.add(%x, %one) : bv<8>
  %wraps = smt.bv.cmp(%sum, %x) [pred = ult] : bool
  smt.assert(%wraps)
  smt.check { smt.yield } { smt.yield } { smt.yield }
}
"""
# Parses and verifies, but the export rejects the operation it meets after
# writing the first scope and a declaration of the second.
FAILS_IN_EXPORT = GOOD + """smt.solver {
  %i = smt.declare_fun : int
  %b = smt.int2bv(%i) : bv<8>
}
"""
BAD_SYNTAX = "smt.solver {\n  %x = smt.declare_fun : bv<8\n}\n"
FAILS_VERIFY = "smt.solver {\n  %i = smt.declare_fun : int\n  smt.assert(%i)\n}\n"
OLD = b"the output of an earlier run\n"


def big_input(assertions):
    """An input whose script is about 60 bytes per assertion."""
    lines = ["smt.solver {", '  %p = smt.declare_fun [name_prefix = "p"] : bool']
    lines += ["  smt.assert(%p)"] * assertions
    return "\n".join(lines + ["}", ""])


class Case:
    failures = 0
    skipped = []

    def __init__(self, tool, name):
        self.tool, self.name = tool, name
        self.folder = tempfile.mkdtemp(prefix="zorv-output-")
        self.problems = []

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data, mode=0o644):
        path = self.path(name)
        with open(path, "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def run(self, args, stdin=None, stdout=subprocess.PIPE, preexec_fn=None):
        return subprocess.run([self.tool, "--export-smtlib"] + args, cwd=self.folder,
                              stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                              preexec_fn=preexec_fn, timeout=300)

    def expect(self, condition, what):
        if not condition:
            self.problems.append(what)

    def expect_error(self, done, message):
        self.expect(done.returncode == 1, f"exit status {done.returncode}, expected 1")
        text = done.stderr.decode("utf-8", "replace")
        self.expect(message in text, f"standard error lacks '{message}': {text!r}")

    def expect_unchanged(self, path, contents=OLD):
        with open(path, "rb") as f:
            self.expect(f.read() == contents, f"{os.path.basename(path)} was changed")

    def expect_no_temporary_files(self, folder=None):
        left = [n for n in os.listdir(folder or self.folder) if n.startswith(".zorv-translate-")]
        self.expect(not left, f"temporary files left behind: {left}")

    def skip(self, why):
        Case.skipped.append(f"{self.name}: {why}")
        self.problems = None

    def finish(self):
        if self.problems is None:
            print(f"skip {self.name}")
        elif self.problems:
            Case.failures += 1
            print(f"FAIL {self.name}: " + "; ".join(self.problems))
        else:
            print(f"ok   {self.name}")
        subprocess.run(["rm", "-rf", self.folder])


@contextlib.contextmanager
def case(tool, name):
    c = Case(tool, name)
    try:
        yield c
    finally:
        c.finish()


@contextlib.contextmanager
def small_file_system(folder, size):
    """A tmpfs of `size` bytes at `folder`, or None when mounting is not
    allowed here."""
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                             capture_output=True).returncode == 0
    try:
        yield mounted
    finally:
        if mounted:
            subprocess.run(["umount", "-l", folder], capture_output=True)


def is_root():
    return os.geteuid() == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    tool = os.path.abspath(parser.parse_args().tool)

    with case(tool, "success replaces FILE and writes what standard output gets") as c:
        c.write("in.zorv", GOOD)
        out = c.write("out.smt2", OLD, 0o640)
        done = c.run(["in.zorv", "-o", "out.smt2"])
        expected = c.run(["in.zorv"]).stdout
        c.expect(done.returncode == 0 and not done.stderr, "the run failed")
        c.expect_unchanged(out, expected)
        c.expect(stat.S_IMODE(os.stat(out).st_mode) == 0o640, "permissions of FILE changed")
        c.expect_no_temporary_files()

    for name, text, message in (
            ("a syntax error", BAD_SYNTAX, "in.zorv:3:1: error:"),
            ("a verification error", FAILS_VERIFY, "in.zorv:3:3: error:"),
            ("a failure in the middle of the export", FAILS_IN_EXPORT, "in.zorv:11:8: error: operation not supported")):
        with case(tool, f"{name} leaves FILE as it was") as c:
            c.write("in.zorv", text)
            out = c.write("out.smt2", OLD)
            done = c.run(["in.zorv", "-o", "out.smt2"])
            c.expect_error(done, message)
            c.expect(not done.stdout, "text on standard output")
            c.expect_unchanged(out)
            c.expect_no_temporary_files()

    with case(tool, "a failed run does not create a missing FILE") as c:
        c.write("in.zorv", FAILS_IN_EXPORT)
        c.run(["in.zorv", "-o", "new.smt2"])
        c.expect(not os.path.exists(c.path("new.smt2")), "FILE was created")
        c.expect_no_temporary_files()

    with case(tool, "a full disk leaves FILE as it was and says so") as c:
        disk = c.path("disk")
        os.mkdir(disk)
        with small_file_system(disk, 64 * 1024) as mounted:
            if not mounted:
                c.skip("cannot mount a tmpfs here")
            else:
                c.write("in.zorv", big_input(20000))
                out = os.path.join(disk, "out.smt2")
                with open(out, "wb") as f:
                    f.write(OLD)
                done = c.run(["in.zorv", "-o", out])
                c.expect_error(done, f"cannot write '{out}': No space left on device")
                c.expect_unchanged(out)
                c.expect_no_temporary_files(disk)

    with case(tool, "a file size limit reached while writing leaves FILE as it was") as c:
        c.write("in.zorv", big_input(20000))
        out = c.write("out.smt2", OLD)

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))
        done = c.run(["in.zorv", "-o", "out.smt2"], preexec_fn=limit)
        c.expect_error(done, "cannot write 'out.smt2': File too large")
        c.expect_unchanged(out)
        c.expect_no_temporary_files()

    with case(tool, "an unwritable folder leaves FILE as it was and says so") as c:
        c.write("in.zorv", GOOD)
        locked = c.path("locked")
        os.mkdir(locked)
        out = os.path.join(locked, "out.smt2")
        with open(out, "wb") as f:
            f.write(OLD)
        if is_root():
            # Permissions do not stop root; a read-only file system does.
            subprocess.run(["mount", "--bind", locked, locked], capture_output=True)
            if subprocess.run(["mount", "-o", "remount,bind,ro", locked],
                              capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", locked], capture_output=True)
                c.skip("cannot make a read-only mount here")
            else:
                done = c.run(["in.zorv", "-o", out])
                subprocess.run(["umount", "-l", locked], capture_output=True)
                # The existing FILE is found unwritable before any
                # temporary file is tried.
                c.expect_error(done, f"cannot write '{out}': Read-only file system")
                c.expect_unchanged(out)
        else:
            os.chmod(locked, 0o555)
            done = c.run(["in.zorv", "-o", out])
            os.chmod(locked, 0o755)
            c.expect_error(done, f"cannot create a temporary file beside '{out}': "
                           "Permission denied")
            c.expect_unchanged(out)

    with case(tool, "a missing folder is reported before the input is read") as c:
        # Standard input stays open: the tool must not wait for it.
        process = subprocess.Popen([tool, "--export-smtlib", "-o", "no/such/folder/out.smt2"],
                                   cwd=c.folder, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            process.wait(timeout=60)
            err = process.stderr.read()
            done = subprocess.CompletedProcess(process.args, process.returncode, b"", err)
            c.expect_error(done, "cannot create a temporary file beside "
                           "'no/such/folder/out.smt2': No such file or directory")
        except subprocess.TimeoutExpired:
            c.expect(False, "the tool waited for its input")
        finally:
            process.kill()
            process.communicate()

    with case(tool, "a folder as FILE is reported") as c:
        c.write("in.zorv", GOOD)
        os.mkdir(c.path("dir"))
        c.expect_error(c.run(["in.zorv", "-o", "dir"]), "cannot write 'dir': Is a directory")

    with case(tool, "a symbolic link as FILE stays a link to the new output") as c:
        c.write("in.zorv", GOOD)
        real = c.write("real.smt2", OLD)
        os.symlink("real.smt2", c.path("link.smt2"))
        done = c.run(["in.zorv", "-o", "link.smt2"])
        c.expect(done.returncode == 0, "the run failed")
        c.expect(os.path.islink(c.path("link.smt2")), "the link was replaced")
        c.expect_unchanged(real, c.run(["in.zorv"]).stdout)
        c.expect_no_temporary_files()

    with case(tool, "a pipe as FILE is written, not replaced") as c:
        c.write("in.zorv", GOOD)
        fifo = c.path("pipe")
        os.mkfifo(fifo)
        received = []
        reader = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()))
        reader.start()
        done = c.run(["in.zorv", "-o", "pipe"])
        reader.join(60)
        c.expect(done.returncode == 0, f"exit status {done.returncode}")
        c.expect(stat.S_ISFIFO(os.stat(fifo).st_mode), "the pipe was replaced")
        c.expect(received == [c.run(["in.zorv"]).stdout], "the pipe got other text")

    with case(tool, "device nodes as FILE are written, not replaced") as c:
        if not is_root():
            c.skip("making device nodes needs root")
        else:
            c.write("in.zorv", GOOD)
            for name, minor in (("null", 3), ("full", 7)):
                os.mknod(c.path(name), 0o666 | stat.S_IFCHR, os.makedev(1, minor))
            c.expect(c.run(["in.zorv", "-o", "null"]).returncode == 0, "writing null failed")
            c.expect_error(c.run(["in.zorv", "-o", "full"]),
                           "cannot write 'full': No space left on device")
            for name in ("null", "full"):
                c.expect(stat.S_ISCHR(os.stat(c.path(name)).st_mode), f"{name} was replaced")
            c.expect_no_temporary_files()

    with case(tool, "a write error on standard output is reported") as c:
        c.write("in.zorv", GOOD)
        with open("/dev/full", "wb") as full:
            done = c.run(["in.zorv"], stdout=full)
        c.expect_error(done, "cannot write to standard output: No space left on device")
        with open(os.devnull, "wb") as null:
            done = subprocess.run([tool, "--export-smtlib", "in.zorv"], cwd=c.folder,
                                  stderr=subprocess.PIPE, stdout=null, timeout=60,
                                  preexec_fn=lambda: os.close(1))
        c.expect_error(done, "cannot write to standard output: Bad file descriptor")

    with case(tool, "a failing export that also cannot write says both") as c:
        c.write("in.zorv", FAILS_IN_EXPORT)
        with open("/dev/full", "wb") as full:
            done = c.run(["in.zorv"], stdout=full)
        c.expect_error(done, "in.zorv:11:8: error: operation not supported")
        c.expect_error(done, "cannot write to standard output")

    with case(tool, "a signal during the run removes the temporary file") as c:
        out = c.write("out.smt2", OLD)
        # The tool opens its output before reading the input, and waits for
        # standard input to end: the temporary file exists until then.
        process = subprocess.Popen([tool, "--export-smtlib", "-o", "out.smt2"],
                                   cwd=c.folder, stdin=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not any(
                n.startswith(".zorv-translate-") for n in os.listdir(c.folder)):
            time.sleep(0.01)
        c.expect(any(n.startswith(".zorv-translate-") for n in os.listdir(c.folder)),
                 "no temporary file appeared")
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=60)
        c.expect(process.returncode == -signal.SIGTERM,
                 f"exit status {process.returncode}, expected death by SIGTERM")
        c.expect_unchanged(out)
        c.expect_no_temporary_files()

    for line in Case.skipped:
        print(f"skipped: {line}")
    print(f"{Case.failures} output-safety case(s) failed")
    return 1 if Case.failures else 0


if __name__ == "__main__":
    sys.exit(main())
