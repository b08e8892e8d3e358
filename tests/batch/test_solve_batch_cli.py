"""zorv-solve over a directory of programs: order, JSON lines, a broken and
a timing-out program among good ones, the exit status, the progress line."""

import json
import os
import pathlib
import pty
import signal
import subprocess
import sys
import time

import pytest

SOURCE = pathlib.Path(os.environ["ZORV_SOURCE_DIR"])
TOOL = os.environ["ZORV_SOLVE"]
sys.path.insert(0, str(SOURCE / "benchmarks" / "batch"))
import bmc_batch  # noqa: E402

BROKEN = """smt.solver {
  %x = smt.declare_fun [name_prefix = "x"] : bv<8>
  %y = smt.declare_fun [name_prefix = "y"] : bv<4>
  %s = smt.bv.add(%x, %y) : bv<8>
}
"""

# Two 32-bit factors of a 64-bit semiprime: far beyond a second of z3.
FACTOR = """smt.solver {
  %p = smt.declare_fun [name_prefix = "p"] : bv<64>
  %q = smt.declare_fun [name_prefix = "q"] : bv<64>
  %n = smt.bv.constant [value = #x87dfc90c91625ebd] : bv<64>
  %one = smt.bv.constant [value = #x0000000000000001] : bv<64>
  %small = smt.bv.constant [value = #x00000000ffffffff] : bv<64>
  %pq = smt.bv.mul(%p, %q) : bv<64>
  %e = smt.eq(%pq, %n) : bool
  %p1 = smt.bv.cmp(%p, %one) [pred = ugt] : bool
  %q1 = smt.bv.cmp(%q, %one) [pred = ugt] : bool
  %ps = smt.bv.cmp(%p, %small) [pred = ule] : bool
  %qs = smt.bv.cmp(%q, %small) [pred = ule] : bool
  %all = smt.and(%e, %p1, %q1, %ps, %qs) : bool
  smt.assert(%all)
  smt.check { smt.yield } { smt.yield } { smt.yield }
}
"""


@pytest.fixture(scope="module")
def batch_dir(tmp_path_factory):
    """Twelve generated programs with known answers in two folders, one
    that does not verify and one that cannot finish within the time limit."""
    root = tmp_path_factory.mktemp("batch")
    expected = {}
    for index, (name, text, answer) in enumerate(
            bmc_batch.programs(depth=4, variants=1)):
        folder = root / ("a" if index % 2 else "b")
        folder.mkdir(exist_ok=True)
        path = folder / (name + ".zorv")
        path.write_text(text)
        expected[str(path)] = answer
    (root / "b" / "broken.zorv").write_text(BROKEN)
    (root / "b" / "factor.zorv").write_text(FACTOR)
    (root / "b" / "notes.txt").write_text("not a program\n")
    return root, expected


def run(*args, stderr=subprocess.PIPE):
    return subprocess.run([TOOL, *map(str, args)], stdout=subprocess.PIPE,
                          stderr=stderr, text=True, timeout=120)


def test_json_lines_in_input_order_with_the_failures_among_them(batch_dir):
    root, expected = batch_dir
    done = run("--jobs", 4, "--json", "--timeout", 1, root)
    assert done.returncode == 1
    docs = [json.loads(line) for line in done.stdout.splitlines()]
    files = [doc["file"] for doc in docs]
    assert files == sorted(list(expected) + [str(root / "b" / "broken.zorv"),
                                             str(root / "b" / "factor.zorv")])
    by_file = {doc["file"]: doc for doc in docs}
    for path, answer in expected.items():
        doc = by_file[path]
        assert "error" not in doc
        assert [c["result"] for c in doc["checks"]] == [answer]
        assert doc["checks"][0]["location"].startswith(path + ":")
    broken = by_file[str(root / "b" / "broken.zorv")]
    assert broken["checks"] == []
    assert broken["error"].startswith(str(root / "b" / "broken.zorv") + ":4:8:")
    assert "error:" in broken["error"]
    factor = by_file[str(root / "b" / "factor.zorv")]
    assert "error" not in factor
    assert [(c["result"], c.get("reason")) for c in factor["checks"]] == [
        ("unknown", "timeout")]
    # The diagnostic with its source line, once, and the summary; no
    # progress line when standard error is not a terminal.
    assert done.stderr.count("broken.zorv:4:8:") == 1
    assert "smt.bv.add(%x, %y)" in done.stderr
    assert "1 of 14 programs failed" in done.stderr
    assert "\r" not in done.stderr


def test_text_reports_name_each_program_and_all_good_is_status_0(batch_dir):
    root, expected = batch_dir
    files = sorted(expected)[:3]
    done = run("--jobs", 2, *files)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    lines = done.stdout.splitlines()
    headers = [line for line in lines if line.endswith(".zorv:")]
    assert headers == [f + ":" for f in files]
    for f in files:
        report = lines[lines.index(f + ":") + 1]
        assert report.split()[:4] == ["scope", "0", report.split()[2],
                                      expected[f]]
        assert report.split()[2].startswith(f + ":")


def without_times(json_lines):
    docs = [json.loads(line) for line in json_lines.splitlines()]
    for doc in docs:
        for check in doc["checks"]:
            del check["seconds"]
    return docs


def test_jobs_do_not_change_the_output(batch_dir):
    root, _ = batch_dir
    one = run("--jobs", 1, "--json", root / "a")
    many = run("--jobs", 6, "--json", root / "a")
    assert one.returncode == many.returncode == 0
    assert without_times(one.stdout) == without_times(many.stdout)
    assert len(without_times(one.stdout)) == 6


def test_missing_file_and_empty_directory_fail_in_their_place(batch_dir, tmp_path):
    root, expected = batch_dir
    good = sorted(expected)[0]
    (tmp_path / "empty").mkdir()
    done = run("--json", tmp_path / "missing.zorv", good, tmp_path / "empty")
    assert done.returncode == 1
    docs = [json.loads(line) for line in done.stdout.splitlines()]
    assert [d["file"] for d in docs] == [str(tmp_path / "missing.zorv"), good]
    assert "error" in docs[0] and "error" not in docs[1]
    assert "no .zorv files in the directory" in done.stderr


def test_progress_line_on_a_terminal(batch_dir):
    root, _ = batch_dir
    leader, follower = pty.openpty()
    try:
        done = run("--jobs", 3, "--timeout", 1, root / "a", stderr=follower)
        os.close(follower)
        follower = None
        seen = b""
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
    finally:
        if follower is not None:
            os.close(follower)
        os.close(leader)
    assert done.returncode == 0
    text = seen.decode()
    assert "\r\x1b[K[" in text and "/6] " in text and " left" in text
    assert text.endswith("\r\x1b[K")  # wiped at the end


def test_interrupt_stops_the_batch(tmp_path):
    for i in range(6):
        (tmp_path / ("factor%d.zorv" % i)).write_text(FACTOR)
    started = time.monotonic()
    process = subprocess.Popen([TOOL, "--jobs", "2", tmp_path],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    time.sleep(1)
    process.send_signal(signal.SIGINT)
    out, err = process.communicate(timeout=30)
    assert process.returncode == 130
    assert time.monotonic() - started < 20
    assert "not run (interrupted)" in err
