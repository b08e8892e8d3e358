"""Batches: many programs solved at once, on every core or on a Dask cluster.

    import zorv.batch

    results = zorv.batch.solve(["a.zorv", "b.zorv", module])
    for entry in results:
        if entry.error:
            print(entry.input, "failed:", entry.error)
        for check in entry:
            print(entry.input, check.scope, check.result)

Without a client the programs run on a local pool of processes, one per
core. With a ``dask.distributed.Client`` the same call runs them on that
cluster: each program travels to the workers as text, and the workers
import ``zorv`` (it must be installed there). A worker that dies mid-batch
has its tasks run again elsewhere by the scheduler; every input still gets
exactly one entry.

Like every process pool, the local pool starts its workers afresh and they
import the main module: call ``solve`` from under
``if __name__ == "__main__":`` in a script.
"""

import concurrent.futures
import multiprocessing
import os
import tempfile

__all__ = ["BatchResult", "solve"]

# How often an input whose worker process died is tried again before it is
# reported as failed (the local pool; a cluster has its scheduler's limit).
_LOCAL_ATTEMPTS = 3
# Programs per task: enough that the per-task cost of the pool or the
# scheduler does not show, few enough that every worker gets several tasks.
_TASKS_PER_WORKER = 8
_MAX_CHUNK = 64


class BatchResult(list):
    """The check results of one input, in order (a list of the
    zorv.CheckResult that zorv.solve gives for it), with the input
    itself (``input``: the path or module as given) and, when the input
    failed, its error message (``error``; None when it did not), in which
    case it holds no checks."""

    def __init__(self, checks=(), input=None, error=None):
        super().__init__(checks)
        self.input = input
        self.error = error

    def __repr__(self):
        if self.error is not None:
            return "<BatchResult of %r: error %r>" % (self.input, self.error)
        return "<BatchResult of %r: %s>" % (self.input, list.__repr__(self))


def _programs(inputs, scratch=None):
    """(name, kind, payload) of every input, named as its diagnostics will
    name it. Without `scratch`, every program is text (kind "text"): a
    path's file is read here, a module printed, and a file that cannot be
    read is kind "error" with the message. With `scratch` (a folder), every
    program is a file (kind "file", payload its path): a module is printed
    into the folder, so that only short messages cross the process pool."""
    import zorv  # the package this module belongs to

    programs = []
    for index, item in enumerate(inputs):
        if isinstance(item, zorv.Module):
            name, text = "<input %d>" % index, str(item)
            if scratch is None:
                programs.append((name, "text", text))
            else:
                path = os.path.join(scratch, "%d.zorv" % index)
                with open(path, "w") as f:
                    f.write(text)
                programs.append((name, "file", path))
        elif isinstance(item, (str, bytes, os.PathLike)):
            name = os.fsdecode(item)
            if scratch is not None:
                programs.append((name, "file", name))
                continue
            try:
                with open(item, "rb") as f:
                    programs.append((name, "text", f.read()))
            except OSError as error:
                programs.append((name, "error",
                                 "%s: %s" % (name, error.strerror or error)))
        else:
            raise TypeError("batch inputs are paths or zorv.Module objects, "
                            "not %s" % type(item).__name__)
    return programs


def _solve_chunk(programs, solver, model, timeout):
    """Runs in a worker: solves each (name, kind, payload) and returns, for
    each, a (checks, error) pair; the check results and their model values
    are plain Python objects, which travel back pickled."""
    import zorv

    answers = []
    for name, kind, payload in programs:
        try:
            if kind == "error":
                answers.append(([], payload))
                continue
            if kind == "file":
                with open(payload, "rb") as f:
                    payload = f.read()
            module = zorv.parse(payload, filename=name)
            checks = zorv.solve(module, solver=solver, model=model,
                                timeout=timeout)
            answers.append((list(checks), None))
        except zorv.Error as error:
            answers.append(([], str(error)))
        except OSError as error:
            answers.append(([], "%s: %s" % (name, error.strerror or error)))
        except Exception as error:  # one bad input must not end the batch
            answers.append(([], "%s: %s: %s" % (name, type(error).__name__,
                                                error)))
    return answers


def _chunks(count, workers):
    size = max(1, min(_MAX_CHUNK, count // (workers * _TASKS_PER_WORKER)))
    return [range(start, min(start + size, count))
            for start in range(0, count, size)]


def _local_cores():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _run_local(programs, options):
    """A pool of processes on this machine. A worker that dies breaks the
    pool; the unfinished inputs then go to a new pool, and an input that
    was unfinished in every attempt is reported as failed."""
    answers = [None] * len(programs)
    pending = list(range(len(programs)))
    workers = min(_local_cores(), max(1, len(programs)))
    context = multiprocessing.get_context("spawn")
    for attempt in range(_LOCAL_ATTEMPTS):
        if not pending:
            break
        chunks = [[pending[i] for i in chunk]
                  for chunk in _chunks(len(pending), workers)]
        with concurrent.futures.ProcessPoolExecutor(
                max_workers=workers, mp_context=context) as pool:
            futures = {}
            for chunk in chunks:
                try:
                    future = pool.submit(_solve_chunk,
                                         [programs[i] for i in chunk], *options)
                except concurrent.futures.process.BrokenProcessPool:
                    break  # the rest waits for the next pool
                futures[future] = chunk
            for future in concurrent.futures.as_completed(futures):
                try:
                    results = future.result()
                except concurrent.futures.process.BrokenProcessPool:
                    continue
                for index, answer in zip(futures[future], results):
                    answers[index] = answer
        pending = [i for i in pending if answers[i] is None]
    for index in pending:
        answers[index] = ([], "%s: the worker process solving it died "
                          "%d times" % (programs[index][0], _LOCAL_ATTEMPTS))
    return answers


def _run_cluster(programs, options, client):
    """Tasks on a Dask cluster. The scheduler runs a task again when the
    worker that held it dies, up to its allowed failures; a task that still
    fails reports the failure for each of its inputs."""
    workers = max(1, sum(client.nthreads().values()))
    chunks = _chunks(len(programs), workers)
    futures = client.map(_solve_chunk,
                         [[programs[i] for i in chunk] for chunk in chunks],
                         solver=options[0], model=options[1],
                         timeout=options[2], pure=False)
    answers = [None] * len(programs)
    for chunk, future in zip(chunks, futures):
        try:
            results = future.result()
        except Exception as error:  # the task's error, e.g. KilledWorker
            results = [([], "%s: %s: %s" % (programs[i][0],
                                            type(error).__name__, error))
                       for i in chunk]
        for index, answer in zip(chunk, results):
            answers[index] = answer
    return answers


def solve(inputs, solver="z3", model=False, timeout=None, client=None):
    """Solves every input (a path of a textual IR file, or a zorv.Module)
    as ``zorv.solve`` would, and returns one BatchResult per input, in
    input order. An input that fails (cannot be read, does not parse, a
    solver fault) has its error in ``.error``; the other inputs go on.

    ``solver``, ``model`` and ``timeout`` are those of ``zorv.solve``. With
    a ``dask.distributed.Client`` the programs run on its cluster, otherwise
    on a pool of processes, one per core of this machine."""
    inputs = list(inputs)
    if not inputs:
        return []
    options = (solver, model, timeout)
    if client is None:
        # A pool whose worker dies must not wait on a large message that no
        # worker reads any more (the pool's feeder thread would block for
        # good): its workers read the programs from files themselves.
        with tempfile.TemporaryDirectory(prefix="zorv-batch-") as scratch:
            programs = _programs(inputs, scratch)
            answers = _run_local(programs, options)
    else:
        answers = _run_cluster(_programs(inputs), options, client)
    return [BatchResult(checks, input=item, error=error)
            for item, (checks, error) in zip(inputs, answers)]
