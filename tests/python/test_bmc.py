"""A bounded model check written in Python, exported and answered by real
solvers: a 4-bit counter that adds 3 when enabled reaches 15 first after 5
steps."""

import shutil
import subprocess

import pytest

import zorv

NIBBLE = zorv.BitVec(4)
SOLVERS = {"z3": ["z3", "-smt2", "-in"],
           "cvc5": ["cvc5", "--incremental", "--lang=smt2"]}


def unroll(depth):
    """One solver scope asking, for each bound 0..depth, whether a bad state
    is reachable within that many steps."""
    m = zorv.Module()
    s = m.solver()
    s.set_logic("QF_BV")
    count = s.value(0, NIBBLE)
    reached = [count == 15]
    for step in range(depth):
        enabled = s.declare(f"en{step}", zorv.Bool)
        following = s.declare(f"c{step + 1}", NIBBLE)
        s.add(following == zorv.If(enabled, count + 3, count))
        count = following
        reached.append(count == 15)
    for bound in range(depth + 1):
        s.push()
        s.add(zorv.Or(reached[:bound + 1]))
        s.check()
        s.pop()
    return m


@pytest.mark.parametrize("solver", sorted(SOLVERS))
def test_bmc_answers_match_the_counter(solver, tmp_path):
    if shutil.which(SOLVERS[solver][0]) is None:
        pytest.skip(f"{solver} is not installed")
    script = tmp_path / "bmc.smt2"
    unroll(7).export_smtlib(file=script)
    answers = subprocess.run(SOLVERS[solver] + ([] if solver == "z3" else [str(script)]),
                             input=script.read_text() if solver == "z3" else None,
                             capture_output=True, text=True, timeout=60,
                             check=True).stdout.split()
    assert answers == ["unsat"] * 5 + ["sat"] * 3
