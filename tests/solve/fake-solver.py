#!/usr/bin/python3
"""A stand-in SMT-LIB solver that misbehaves on purpose.

fake-solver.py MODE reads commands line by line and answers each
(check-sat) according to MODE:
  sat, unsat, unknown  that answer (get-value answers 0 for each symbol)
  crash                dies by SIGSEGV at the first check-sat
  hang                 stops reading and answering at every check-sat
  hang-query           answers check-sat with sat, then stops reading at
                       the first query (get-value, echo)
  garbage              answers the first check-sat with a line of nonsense
  error-line           reports an error at the line of the first assert
  slow-sat             waits two seconds, then answers sat
  include-crash        opens the file of an (include "PATH"), reads 64 KiB
                       of it and dies by SIGSEGV
(echo "...") is answered with the string, as solvers do. With
FAKE_SOLVER_PID_FILE set it writes its process id there.
"""
import os
import re
import signal
import sys
import time

mode = sys.argv[1]
if "FAKE_SOLVER_PID_FILE" in os.environ:
    with open(os.environ["FAKE_SOLVER_PID_FILE"], "w") as pid_file:
        pid_file.write(str(os.getpid()))
line_number = 0
first_assert = None


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


for line in sys.stdin:
    line_number += 1
    if line.startswith("(assert") and first_assert is None:
        first_assert = line_number
    if mode == "hang-query" and line.startswith(("(echo", "(get-value")):
        while True:
            time.sleep(60)
    if mode == "include-crash" and line.startswith("(include"):
        with open(re.search(r'"(.*)"', line).group(1), "rb") as included:
            included.read(65536)
        os.kill(os.getpid(), signal.SIGSEGV)
    if line.startswith("(echo"):
        say(re.search(r'"(.*)"', line).group(0))
    elif line.startswith("(get-value"):
        symbols = re.findall(r"[^\s()]+", line[len("(get-value"):])
        say("(" + " ".join("(%s 0)" % s for s in symbols) + ")")
    elif line.startswith("(check-sat)"):
        if mode in ("sat", "unsat", "unknown"):
            say(mode)
        elif mode == "hang-query":
            say("sat")
        elif mode == "slow-sat":
            time.sleep(2)
            say("sat")
        elif mode == "crash":
            os.kill(os.getpid(), signal.SIGSEGV)
        elif mode == "hang":
            while True:
                time.sleep(60)
        elif mode == "garbage":
            say("hello world")
        elif mode == "error-line":
            say('(error "line %d column 1: this solver rejects the assertion")'
                % (first_assert or line_number))
            say("unknown")
    elif line.startswith("(exit)"):
        break
