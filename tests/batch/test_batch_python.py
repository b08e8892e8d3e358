"""zorv.batch.solve: the local pool, a Dask LocalCluster of two worker
processes giving the same results, and a worker killed mid-batch."""

import os
import pathlib
import signal
import sys
import threading
import time

import pytest

import zorv
import zorv.batch

SOURCE = pathlib.Path(os.environ["ZORV_SOURCE_DIR"])
sys.path.insert(0, str(SOURCE / "benchmarks" / "batch"))
import bmc_batch  # noqa: E402

BROKEN = """smt.solver {
  %x = smt.declare_fun [name_prefix = "x"] : bv<8>
  %y = smt.declare_fun [name_prefix = "y"] : bv<4>
  %s = smt.bv.add(%x, %y) : bv<8>
}
"""


@pytest.fixture(scope="module")
def batch(tmp_path_factory):
    """Bounded model checks at depths 6..14 as files, one of them as a
    module instead, a program that does not verify and a missing file;
    with the answer each input must get (None: it must fail)."""
    root = tmp_path_factory.mktemp("programs")
    inputs, expected = [], []
    for name, text, answer in bmc_batch.programs(depth=14, variants=2):
        if int(name[-2:]) < 6:
            continue
        path = root / (name + ".zorv")
        path.write_text(text)
        inputs.append(str(path))
        expected.append(answer)
    inputs[3] = zorv.parse(pathlib.Path(inputs[3]).read_text())
    (root / "broken.zorv").write_text(BROKEN)
    inputs.insert(5, root / "broken.zorv")
    expected.insert(5, None)
    inputs.append(str(root / "missing.zorv"))
    expected.append(None)
    return inputs, expected


@pytest.fixture(scope="module")
def local_results(batch):
    return zorv.batch.solve(batch[0])


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("dask.distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1,
                                  processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def outcome(results):
    """Everything of a batch's results but the time each check took."""
    return [(entry.error, [(c.scope, c.location, c.result, c.reason, c.solver,
                            c.model) for c in entry]) for entry in results]


def solve_in_background(inputs, **options):
    """Runs zorv.batch.solve on a thread of its own; the dict gets its
    results or the exception it raised."""
    finished = {}

    def run():
        try:
            finished["results"] = zorv.batch.solve(inputs, **options)
        except BaseException as error:
            finished["error"] = error
    runner = threading.Thread(target=run)
    runner.start()
    return runner, finished


def finish(runner, finished):
    runner.join(timeout=120)
    assert not runner.is_alive()
    assert "error" not in finished, repr(finished.get("error"))
    return finished["results"]


def check_answers(results, inputs, expected):
    assert len(results) == len(inputs)
    for entry, item, answer in zip(results, inputs, expected):
        assert entry.input is item
        if answer is None:
            assert entry.error and list(entry) == []
        else:
            assert entry.error is None, entry.error
            assert [check.result for check in entry] == [answer]
            assert [check.scope for check in entry] == [0]
            assert entry[0].solver == "z3"


def test_local_pool_answers_every_input_in_order(batch, local_results):
    inputs, expected = batch
    check_answers(local_results, inputs, expected)
    broken = local_results[5]
    assert broken.error.startswith(str(inputs[5]) + ":4:8:")
    assert "error:" in broken.error
    assert "missing.zorv" in local_results[-1].error
    # A file's locations name the file.
    assert local_results[0][0].location.startswith(inputs[0] + ":")


def test_cluster_gives_the_local_pools_results(batch, local_results, client):
    results = zorv.batch.solve(batch[0], client=client)
    assert outcome(results) == outcome(local_results)
    check_answers(results, *batch)


def test_a_worker_killed_mid_batch_loses_and_repeats_nothing(batch, local_results,
                                                             client):
    pids = client.run(os.getpid)
    runner, finished = solve_in_background(batch[0], client=client)
    deadline = time.monotonic() + 60
    while True:
        busy = [w for w, keys in client.processing().items() if keys and w in pids]
        if busy or time.monotonic() > deadline:
            break
        time.sleep(0.01)
    assert busy, "no worker ever held a task"
    assert runner.is_alive()
    os.kill(pids[busy[0]], signal.SIGKILL)
    results = finish(runner, finished)
    assert outcome(results) == outcome(local_results)
    check_answers(results, *batch)
    # The nanny started a new worker in the killed one's place.
    assert pids[busy[0]] not in client.run(os.getpid).values()


def pool_workers():
    """The worker processes of this process's pools."""
    children = []
    for task in os.listdir("/proc/self/task"):
        with open("/proc/self/task/%s/children" % task) as f:
            children += [int(pid) for pid in f.read().split()]
    workers = []
    for pid in children:
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                if b"spawn_main" in f.read():
                    workers.append(pid)
        except OSError:
            pass
    return workers


def test_a_local_pool_worker_killed_mid_batch_is_made_good(tmp_path):
    # Programs of some 100 KiB: more than a pipe holds, so the pool must
    # not be left waiting to hand one to a worker that is gone.
    inputs = []
    for variant in range(40):
        text, _ = bmc_batch.shift(variant, 400)
        inputs.append(tmp_path / ("shift%d.zorv" % variant))
        inputs[-1].write_text(text)
    inputs.append(zorv.parse(text))
    expected = zorv.batch.solve(inputs[:1])
    assert [c.result for c in expected[0]] == ["sat"]
    runner, finished = solve_in_background(inputs)
    deadline = time.monotonic() + 60
    while not pool_workers() and time.monotonic() < deadline:
        time.sleep(0.005)
    workers = pool_workers()
    assert workers and runner.is_alive()
    os.kill(workers[0], signal.SIGKILL)
    results = finish(runner, finished)
    assert [entry.input for entry in results] == inputs
    assert all(entry.error is None and [c.result for c in entry] == ["sat"]
               for entry in results)


def test_model_and_timeout_reach_every_worker(batch):
    inputs, expected = batch
    # A FIFO that fills up: its model holds bytes and a memory.
    full = next(item for item, answer in zip(inputs, expected)
                if answer == "sat" and "fifo" in str(item))
    results = zorv.batch.solve([full], model=True, timeout=30)
    (check,) = results[0]
    assert check.result == "sat" and check.model
    # Bit-vector values come back as such, with their width.
    widths = {getattr(v, "width", None) for v in check.model.values()}
    assert widths - {None}


def test_inputs_of_another_kind_are_a_type_error():
    with pytest.raises(TypeError):
        zorv.batch.solve([42])
    assert zorv.batch.solve([]) == []
