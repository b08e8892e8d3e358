"""Modules own their memory, a closed module raises instead of crashing, and
threads may export and build at once; the GIL is free while a module is
parsed, exported or solved."""

import gc
import threading
import time

import pytest

import built_examples
import zorv


def ladder(size):
    m = zorv.Module()
    s = m.solver()
    x = s.declare("x", zorv.BitVec(32))
    older, newer = x, s.declare("y", zorv.BitVec(32))
    for _ in range(size):
        older, newer = newer, newer + older
    s.add(newer == x)
    s.check()
    return m


def test_terms_keep_their_module_alive():
    def scope():
        return zorv.Module().solver()

    s = scope()
    gc.collect()
    x = s.declare("x", zorv.Int)
    s.add(x > 2)
    assert "(declare-const x Int)" in s.module.export_smtlib()


USES_OF_A_CLOSED_MODULE = [
    lambda m, s, x: x + 1,
    lambda m, s, x: 1 - x,
    lambda m, s, x: -x,
    lambda m, s, x: ~x,
    lambda m, s, x: x < 1,
    lambda m, s, x: x == 1,
    lambda m, s, x: x.div(2),
    lambda m, s, x: x.ult(2),
    lambda m, s, x: x.extract(0, 0),
    lambda m, s, x: x[0],
    lambda m, s, x: x(1),
    lambda m, s, x: zorv.Sum(x, 1),
    lambda m, s, x: zorv.If(True, x, 2),
    lambda m, s, x: zorv.Concat(x, x),
    lambda m, s, x: x.name,
    lambda m, s, x: x.sort,
    lambda m, s, x: bool(x == x),
    lambda m, s, x: s.add(True),
    lambda m, s, x: s.declare("y", zorv.Int),
    lambda m, s, x: s.forall(zorv.Int, lambda v: v > 0),
    lambda m, s, x: m.export_smtlib(),
    lambda m, s, x: str(m),
    lambda m, s, x: m.solver(),
    lambda m, s, x: m.solvers,
    lambda m, s, x: m.verify(),
]


@pytest.mark.parametrize("use", USES_OF_A_CLOSED_MODULE)
def test_a_closed_module_raises_on_every_use(use):
    with zorv.Module() as m:
        s = m.solver()
        x = s.declare("x", zorv.Int)
    assert m.closed
    with pytest.raises(zorv.Error, match="closed"):
        use(m, s, x)
    assert "closed" in repr(x) and "closed" in repr(m)
    m.close()  # a second close does nothing


def test_parsed_module_scopes_can_be_extended(examples_dir):
    module = zorv.parse_file(examples_dir / "incremental.zorv")
    [scope] = module.solvers
    n = scope.declare("n", zorv.Int)
    scope.add(n == 1)
    assert module.export_smtlib().endswith(
        "(check-sat)\n(declare-const n Int)\n(assert (let ((tmp_4 (= n 1)))\n"
        "        tmp_4))\n(reset)\n")


def test_threads_exporting_one_module_write_the_same_script():
    module = ladder(3000)
    expected = module.export_smtlib()
    results = []

    def export():
        for _ in range(5):
            results.append(module.export_smtlib())

    threads = [threading.Thread(target=export) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 30 and all(r == expected for r in results)


def test_exports_during_building_see_a_whole_state():
    steps = 150
    # What the export gives after each number of assertions.
    reference = zorv.Module()
    rs = reference.solver()
    rx = rs.declare("x", zorv.Int)
    states = {reference.export_smtlib()}
    for k in range(steps):
        rs.add(rx != k)
        states.add(reference.export_smtlib())

    module = zorv.Module()
    s = module.solver()
    x = s.declare("x", zorv.Int)
    seen, done = [], threading.Event()

    def export():
        while not done.is_set():
            seen.append(module.export_smtlib())

    reader = threading.Thread(target=export)
    reader.start()
    for k in range(steps):
        s.add(x != k)
        time.sleep(0)
    done.set()
    reader.join()
    assert seen and all(text in states for text in seen)


def steps_of_python_during(call):
    """How often this thread's loop runs while `call` runs on another."""
    window = []
    progress = []

    def timed():
        start = time.perf_counter()
        call()
        window.extend([start, time.perf_counter()])

    worker = threading.Thread(target=timed)
    worker.start()
    while worker.is_alive():
        progress.append(time.perf_counter())
    worker.join()
    start, end = window
    return len([t for t in progress if start < t < end])


LONG_CALLS = {
    "export": lambda module, text: module.export_smtlib(),
    "parse": lambda module, text: zorv.parse(text),
    "solve": lambda module, text: zorv.solve(module),
}


@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_the_gil_is_free_during_long_calls(name):
    module = ladder(50000)
    text = str(module)
    # Holding the GIL, the call would let this loop run at most once or
    # twice (at the switch before the call); free, it runs all along.
    assert steps_of_python_during(lambda: LONG_CALLS[name](module, text)) > 100


def test_threads_build_their_own_modules():
    outputs = {}

    def build(k):
        outputs[k] = [built_examples.ALL[name]().export_smtlib()
                      for name in sorted(built_examples.ALL)]

    threads = [threading.Thread(target=build, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len({tuple(v) for v in outputs.values()}) == 1
