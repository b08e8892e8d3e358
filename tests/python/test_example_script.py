"""examples/python/bounded_model_check.py runs and gets the protocol's
answers and a run to the critical section from z3."""

import os
import shutil
import subprocess
import sys

import pytest


def test_example_script_answers(examples_dir, tmp_path):
    if shutil.which("z3") is None:
        pytest.skip("z3 is not installed")
    script = tmp_path / "bmc.smt2"
    result = subprocess.run(
        [sys.executable, str(examples_dir / "python" / "bounded_model_check.py"),
         "3", "--smt2", str(script)],
        capture_output=True, text=True, check=True, env=dict(os.environ))
    lines = result.stdout.splitlines()
    assert lines[:8] == [
        f"bound {b}: {name}: {answer}"
        for b in range(4)
        for name, answer in [("both critical", "unsat"),
                             ("0 critical", "sat" if b >= 2 else "unsat")]]
    assert lines[8] == "a run to process 0's critical section in 2 steps:"
    assert lines[11].startswith("  step 2: process 0 critical, process 1 idle")
    assert script.read_text().startswith("; solver scope 0\n(set-logic QF_BV)\n")
