#!/usr/bin/python3
"""Runs zorv-solve on a table of cases: exit status, report and diagnostics.

check_zorv_solve.py TOOL FAKE_SOLVER SOURCE_DIR

The seconds column of reports changes from run to run and is replaced by
"S" before comparing.
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

tool, fake, source = sys.argv[1], sys.argv[2], sys.argv[3]
inputs = os.path.join(source, "tests", "solve", "inputs")
examples = os.path.join(source, "examples")
failures = []


def normalize(text):
    text = re.sub(r'"seconds": [0-9.]+', '"seconds": S', text)
    return re.sub(r"  [0-9]+\.[0-9]+ s$", "  S s", text, flags=re.M)


def run(args, env=None):
    return subprocess.run([tool] + args, capture_output=True, text=True,
                          env=env, timeout=120)


def check(name, args, status, stdout=None, stderr=(), env=None):
    result = run(args, env)
    problems = []
    if result.returncode != status:
        problems.append("exit status %d, expected %d" % (result.returncode, status))
    if stdout is not None and normalize(result.stdout) != stdout:
        problems.append("standard output:\n%s\nexpected:\n%s"
                        % (normalize(result.stdout), stdout))
    for piece in stderr:
        if piece not in result.stderr:
            problems.append("standard error lacks %r:\n%s" % (piece, result.stderr))
    if problems:
        failures.append(name + ": " + "\n  ".join(problems))


overflow = os.path.join(examples, "overflow.zorv")
for solver in ("z3", "cvc5", "boolector"):
    check("json from " + solver, ["--solver=" + solver, "--model", "--json", overflow], 0,
          '{"checks": [\n  {"scope": 0, "location": "%s:8:3", "result": "sat", '
          '"solver": "%s", "seconds": S, "model": {"x": "#xff"}}\n]}\n'
          % (overflow, solver))

branches = os.path.join(inputs, "branches.zorv")
check("the answer picks the region", ["--model", branches], 0,
      "scope 0  {0}:8:3  sat  z3  S s\n  x = #x09\n"
      "scope 0  {0}:12:5  sat  z3  S s\n  x = #x08\n".format(branches))

two = os.path.join(inputs, "two-scopes.zorv")
check("functions and arrays", ["--solver=cvc5", "--model", two], 0,
      "scope 0  {0}:13:3  sat  cvc5  S s\n  x = 1\n  f = (lambda ((x0 Int)) (- 2))\n"
      "scope 1  {0}:25:3  sat  cvc5  S s\n  x = #x2\n"
      "  m = (store ((as const (Array (_ BitVec 4) (_ BitVec 4))) #x0) #x2 #x9)\n"
      .format(two))

bad = os.path.join(inputs, "logic-without-int.zorv")
for solver, message in (("z3", "error: z3: line 3 column 17: Invalid constant "
                         "declaration: unknown sort 'Int'"),
                        ("cvc5", "error: cvc5: Parse Error: <stdin>:2.20: Symbol "
                         "'Int' not declared as a type")):
    check("error line from " + solver, ["--solver=" + solver, bad], 1, "",
          [bad + ":4:8: " + message])

check("unknown solver", ["--solver=z4", overflow], 1, "",
      ["error: unknown solver 'z4' (known: z3, cvc5, boolector"])
check("missing solver", ["--solver=boolector", overflow], 1, "",
      ["error: solver 'boolector' not found (install the Debian package boolector)"],
      env=dict(os.environ, PATH=tempfile.gettempdir() + "/no-solvers-here"))
check("cross-check alone", ["--cross-check", overflow], 1, "",
      ["--cross-check needs at least two solvers"])
incremental = os.path.join(examples, "incremental.zorv")
check("disagreement", ["--solver=z3", "--solver-command=%s unsat" % fake,
                       "--cross-check", "--json", incremental], 3, None,
      [incremental + ":14:3: error: the solvers disagree on this check: "
       "z3 answered sat, fake-solver.py answered unsat"])
# A real disagreement: cvc5 1.0.3 answers this program wrongly unless it
# produces models.
store_chain = os.path.join(source, "tests", "golden", "solver-regressions",
                           "cvc5-wrong-answer-on-store-chain.zorv")
check("cvc5 against z3", ["--solver=z3,cvc5", "--cross-check", store_chain], 3,
      None, [store_chain + ":34:5: error: the solvers disagree on this check: "
             "z3 answered unsat, cvc5 answered sat"])

# Every golden program that exports: both solvers agree on every check and
# every model satisfies the assertions it was read for.
for folder in ("export", "solver-regressions"):
    directory = os.path.join(source, "tests", "golden", folder)
    for name in sorted(os.listdir(directory)):
        stem = os.path.join(directory, name[:-len(".zorv")])
        if name.endswith(".zorv") and not os.path.exists(stem + ".err"):
            check("golden " + name, ["--solver=z3,cvc5", "--cross-check", "--model",
                                     "--timeout=10", stem + ".zorv"], 0)

check("timeout", ["--solver-command=%s hang" % fake, "--timeout=0.2", overflow], 0,
      "scope 0  %s:8:3  unknown (timeout)  fake-solver.py  S s\n" % overflow)

# Ctrl-C stops the solver and the tool, which exits with 130.
with tempfile.TemporaryDirectory() as scratch:
    pid_file = os.path.join(scratch, "pid")
    env = dict(os.environ, FAKE_SOLVER_PID_FILE=pid_file)
    child = subprocess.Popen([tool, "--solver-command=%s hang" % fake, overflow],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.time() + 30
    while not os.path.exists(pid_file) and time.time() < deadline:
        time.sleep(0.05)
    time.sleep(0.3)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=30)
    solver_pid = int(open(pid_file).read())
    try:
        os.kill(solver_pid, 0)
        alive = True
    except ProcessLookupError:
        alive = False
    if child.returncode != 130 or alive or b"interrupted" not in err:
        failures.append("ctrl-c: exit status %d, solver alive: %s, stderr: %s"
                        % (child.returncode, alive, err.decode()))

for failure in failures:
    print("FAIL", failure)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
