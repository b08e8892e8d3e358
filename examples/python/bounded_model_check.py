#!/usr/bin/env python3
"""Bounded model check of a small mutual-exclusion protocol, built with zorv.

Two processes each step through idle -> waiting -> critical -> idle. A
process may enter its critical section only when it holds the turn; leaving
it hands the turn to the other process. The script unrolls the transition
relation for DEPTH steps and asks, for every bound, whether both processes
can be critical at once (the answer must be unsat at every bound), and
whether process 0 can reach its critical section (sat from bound 2 on).

    python3 bounded_model_check.py [DEPTH] [--solver z3] [--smt2 FILE]

prints the answer to each query, and for the first reachable critical
section the run that reaches it; --smt2 also writes the SMT-LIB script.
"""

import argparse

import zorv

IDLE, WAITING, CRITICAL = 0, 1, 2
PHASE = zorv.BitVec(2)


def step(s, phase, turn, me, moves, next_phase):
    """The constraint relating one process's phase before and after a step."""
    may_enter = turn == me
    advanced = zorv.If(phase == IDLE, s.value(WAITING, PHASE),
                       zorv.If(phase == WAITING,
                               zorv.If(may_enter, s.value(CRITICAL, PHASE), phase),
                               s.value(IDLE, PHASE)))
    return next_phase == zorv.If(moves, advanced, phase)


def unroll(depth):
    module = zorv.Module()
    s = module.solver()
    s.set_logic("QF_BV")
    phases = [[s.declare(f"p{k}_0", PHASE)] for k in range(2)]
    turns = [s.declare("turn_0", zorv.Bool)]
    s.add(phases[0][0] == IDLE, phases[1][0] == IDLE)
    for t in range(depth):
        mover = s.declare(f"mover_{t}", zorv.Bool)  # which process moves
        nxt = [s.declare(f"p{k}_{t + 1}", PHASE) for k in range(2)]
        turn = s.declare(f"turn_{t + 1}", zorv.Bool)
        for k in range(2):
            moves = mover if k == 1 else ~mover
            s.add(step(s, phases[k][t], turns[t], bool(k), moves, nxt[k]))
            phases[k].append(nxt[k])
        leaving = zorv.Or([(phases[k][t] == CRITICAL) & (nxt[k] == IDLE)
                           for k in range(2)])
        s.add(turn == zorv.If(leaving, ~turns[t], turns[t]))
        turns.append(turn)

    queries = []
    for bound in range(depth + 1):
        for name, goal in [
            ("both critical", zorv.Or([(phases[0][t] == CRITICAL) &
                                       (phases[1][t] == CRITICAL)
                                       for t in range(bound + 1)])),
            ("0 critical", zorv.Or([phases[0][t] == CRITICAL
                                    for t in range(bound + 1)])),
        ]:
            s.push()
            s.add(goal)
            s.check()
            s.pop()
            queries.append((bound, name))
    return module, queries


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("depth", nargs="?", type=int, default=4)
    parser.add_argument("--solver", default="z3", help="z3, cvc5 or boolector")
    parser.add_argument("--smt2", help="also write the script to this file")
    args = parser.parse_args()

    module, queries = unroll(args.depth)
    if args.smt2:
        module.export_smtlib(file=args.smt2)
    witness = None
    checks = zorv.solve(module, solver=args.solver, model=True, timeout=60)
    for (bound, name), check in zip(queries, checks):
        print(f"bound {bound}: {name}: {check.result}")
        if name == "0 critical" and check.result == "sat" and witness is None:
            witness = bound, check.model
    if witness:
        bound, model = witness
        phases = ["idle", "waiting", "critical"]
        print(f"a run to process 0's critical section in {bound} steps:")
        for t in range(bound + 1):
            print(f"  step {t}: process 0 {phases[model[f'p0_{t}']]}, "
                  f"process 1 {phases[model[f'p1_{t}']]}, "
                  f"turn {int(model[f'turn_{t}'])}")


if __name__ == "__main__":
    main()
