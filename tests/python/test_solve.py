"""zorv.solve: the examples' answers and models from real solvers, with
models as Python values."""

import shutil
import threading

import pytest

import built_examples
import test_bmc
import zorv

SOLVERS = [s for s in ("z3", "cvc5") if shutil.which(s)]


@pytest.mark.parametrize("solver", SOLVERS)
@pytest.mark.parametrize("name", sorted(built_examples.ALL))
def test_examples_get_their_answers(name, solver, examples_dir):
    expected = (examples_dir / f"{name}.answers").read_text().split()
    built = zorv.solve(built_examples.ALL[name](), solver=solver)
    parsed = zorv.solve(zorv.parse_file(examples_dir / f"{name}.zorv"), solver=solver)
    assert [c.result for c in built] == [c.result for c in parsed] == expected
    assert all(c.solver == solver and c.scope == 0 and c.model is None for c in built)


@pytest.mark.parametrize("solver", SOLVERS)
def test_models_hold_python_values(solver, examples_dir):
    [check] = zorv.solve(zorv.parse_file(examples_dir / "model-values.zorv"),
                         solver=solver, model=True)
    model = check.model
    assert check.result == "sat" and model["debt"] == -40
    assert (model["mem"][1], model["mem"][2]) == (255, 7)
    assert model["mem"][1].width == 8 and model["mem"][2] == zorv.BitVecValue(7, 8)
    assert model["sq"](3) == 9
    assert isinstance(model["alice"], zorv.UninterpretedValue)
    assert model["alice"] != model["bob"]
    [overflow] = zorv.solve(built_examples.overflow(), solver=solver, model=True)
    x = overflow.model["x"]
    assert (x, x.width, x.signed) == (255, 8, -1) and isinstance(x, int)


def test_models_of_built_modules_name_repeated_declarations_by_number():
    checks = zorv.solve(built_examples.counter_bmc(), model=True)
    assert [c.result for c in checks] == ["unsat", "sat"]
    model = checks[1].model
    assert sorted(model) == ["en#0", "en#1", "en#2", "en#3"]
    # The counter reaches 3 with one enable off.
    assert sum(model.values()) == 3


def test_bmc_solved_end_to_end_with_a_portfolio():
    checks = zorv.solve(test_bmc.unroll(7), solver=SOLVERS, model=True, timeout=30)
    assert [c.result for c in checks] == ["unsat"] * 5 + ["sat"] * 3
    first = checks[5].model
    # Reaching 15 by steps of 3 within 5 steps needs every step enabled.
    assert all(first[f"en{k}"] for k in range(5))
    assert first["c5"] == 15 and first["c5"].width == 4


def test_solving_errors_raise():
    with pytest.raises(zorv.Error, match="nosuchsolver"):
        zorv.solve(built_examples.overflow(), solver="nosuchsolver")
    with pytest.raises(ValueError):
        zorv.solve(built_examples.overflow(), timeout=0)
    m = zorv.Module()
    m.solver().pop()
    with pytest.raises(zorv.Error, match="pop count 1 exceeds"):
        zorv.solve(m)


def test_threads_solve_at_once():
    results = {}

    def run(k):
        results[k] = [c.result for c in zorv.solve(built_examples.incremental())]

    threads = [threading.Thread(target=run, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert list(results.values()) == [["sat", "unsat", "sat"]] * 4
