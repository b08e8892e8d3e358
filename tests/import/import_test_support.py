"""Shared by the import tests: the answers of z3 and cvc5 to a script, for
comparing two scripts, and running cases in parallel."""
import os
import subprocess
import tempfile

SOLVERS = {
    "z3": lambda limit: ["z3", f"-T:{int(limit)}", "-smt2"],
    "cvc5": lambda limit: ["cvc5", f"--tlimit={int(limit * 1000)}",
                           "--lang=smt2", "--incremental"],
}
ANSWERS = ("sat", "unsat", "unknown")


def run(solver, script, limit):
    """The solver's answers to the check-sat commands of `script` (bytes),
    in order. A timeout or crash counts as 'unknown' from there on, so that
    the same limit on both sides of a comparison gives the same result."""
    with tempfile.NamedTemporaryFile(suffix=".smt2", delete=False) as f:
        f.write(script)
        path = f.name
    try:
        done = subprocess.run(SOLVERS[solver](limit) + [path],
                              capture_output=True, timeout=limit * 4 + 5)
        lines = done.stdout.decode("utf-8", "replace").split()
        result = [w for w in lines if w in ANSWERS]
        if done.returncode != 0 and not result:
            return ("error",)
        return tuple(result)
    except subprocess.TimeoutExpired:
        return ("timeout",)
    finally:
        os.unlink(path)


def answers(script, limit):
    return {solver: run(solver, script, limit) for solver in SOLVERS}


def run_cases(cases, check, jobs, what):
    """Runs `check` on every case, `jobs` at a time; `check` returns None or
    what went wrong. Prints the failures and a summary; returns the exit
    status."""
    import concurrent.futures
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(check, cases))
    failures = [r for r in results if r]
    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(cases)} {what}, {len(failures)} failed")
    return 1 if failures else 0
