"""Shared by the import tests: the answers of z3 and cvc5 to a script, for
comparing two scripts, and running cases in parallel."""
import os
import re
import subprocess
import tempfile

SOLVERS = {
    "z3": lambda limit: ["z3", f"-T:{int(limit)}", "-smt2"],
    "cvc5": lambda limit: ["cvc5", f"--tlimit={int(limit * 1000)}",
                           "--lang=smt2", "--incremental"],
}
ANSWERS = ("sat", "unsat", "unknown")
# z3's complaint about an option of another solver, after which it goes on.
OPTION_ERROR = re.compile(r"unknown parameter|the parameter '")


def run(solver, script, limit):
    """The solver's answers to the check-sat commands of `script` (bytes),
    in order, ending with "error" when the solver reported one or failed, and
    ("timeout",) when it had to be stopped."""
    with tempfile.NamedTemporaryFile(suffix=".smt2", delete=False) as f:
        f.write(script)
        path = f.name
    try:
        done = subprocess.run(SOLVERS[solver](limit) + [path],
                              capture_output=True, timeout=limit * 4 + 5)
        # An answer is a line of its own; words inside error messages and
        # the output of other commands are not answers. After the first
        # error the answers mean nothing (z3 goes on without the command, cvc5
        # stops), so they end there, with "error".
        result = []
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            line = line.strip()
            if line.startswith("(error") and OPTION_ERROR.search(line):
                continue  # an option the solver does not know: it goes on
            if line.startswith("(error"):
                result.append("error")
                break
            if line in ANSWERS:
                result.append(line)
        if done.returncode != 0 and "error" not in result:
            result.append("error")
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
