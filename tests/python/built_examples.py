"""The programs of examples/*.zorv, written with the Python builder.

Each function returns the module; exporting it must give the example's
.smt2 file byte for byte.
"""

import zorv


def overflow():
    # Is there an 8-bit x with x + 1 < x (unsigned)?
    m = zorv.Module()
    s = m.solver()
    x = s.declare("x", zorv.BitVec(8))
    s.add((x + 1).ult(x))
    s.check()
    return m


def counter_bmc():
    # An 8-bit counter that counts up when enabled, unrolled for 4 steps.
    m = zorv.Module()
    s = m.solver()
    s.set_logic("QF_BV")
    byte = zorv.BitVec(8)
    count = s.value(0, byte)
    enabled = [s.declare("en", zorv.Bool) for _ in range(4)]
    for en in enabled:
        count = zorv.If(en, count + 1, count)
    s.push()
    s.add(count == 5)
    s.check()
    s.pop()
    s.add(zorv.And(count == 3, zorv.Not(zorv.And(enabled))))
    s.check()
    return m


def memory_array():
    # A byte memory: two stores, then loads that must see them.
    m = zorv.Module()
    s = m.solver()
    s.set_logic("QF_ABV")
    address, byte = zorv.BitVec(32), zorv.BitVec(8)
    mem = s.declare("mem", zorv.Array(address, byte))
    p = s.declare("p", address)
    q = s.declare("q", address)
    a = s.value(0xAB, byte)
    b = s.value(0xCD, byte)
    stored = mem.store(p, a).store(q, b)
    at_q, at_p = stored[q], stored[p]
    reads_b = at_q == b
    p_is_q = p == q
    reads_a = at_p == a
    claim = zorv.And(reads_b, zorv.Implies(zorv.Not(p_is_q), reads_a))
    s.add(zorv.Not(claim))
    s.check()
    return m


def sort_axioms():
    # No list cell is its own successor; asserting one that is: unsat.
    m = zorv.Module()
    s = m.solver()
    s.set_logic("UF")
    cell = zorv.Sort("Cell")
    next_cell = s.declare("next", zorv.Func([cell], cell))
    no_self_loop = s.forall(cell, lambda c: zorv.Not(next_cell(c) == c),
                            patterns=[lambda c: [next_cell(c)]], weight=1)
    s.add(no_self_loop)
    head = s.declare("head", cell)
    s.add(next_cell(head) == head)
    s.check()
    return m


def incremental():
    # x + y = 10 with x > y; then x < 5 under push; after the pop, x = 7.
    m = zorv.Module()
    s = m.solver()
    s.set_logic("QF_LIA")
    x = s.declare("x", zorv.Int)
    y = s.declare("y", zorv.Int)
    s.add(x + y == 10, x > y)
    s.check()
    s.push()
    s.add(x < 5)
    s.check()
    s.pop()
    s.add(x == 7)
    s.check()
    return m


def model_values():
    # A model with every kind of value: a negative integer, a memory with
    # two written cells, a function as a table, two distinct elements of an
    # uninterpreted sort.
    m = zorv.Module()
    s = m.solver()
    debt = s.declare("debt", zorv.Int)
    s.add(debt == -40)
    byte = zorv.BitVec(8)
    mem = s.declare("mem", zorv.Array(zorv.BitVec(4), byte))
    first, second = mem[s.value(1, zorv.BitVec(4))], mem[s.value(2, zorv.BitVec(4))]
    s.add(first == s.value(0xFF, byte))
    s.add(second == s.value(0x07, byte))
    square = s.declare("sq", zorv.Func([zorv.Int], zorv.Int))
    s.add(square(3) == 9)
    person = zorv.Sort("Person")
    alice = s.declare("alice", person)
    bob = s.declare("bob", person)
    s.add(zorv.Distinct(alice, bob))
    s.check()
    return m


ALL = {
    "overflow": overflow,
    "counter-bmc": counter_bmc,
    "memory-array": memory_array,
    "sort-axioms": sort_axioms,
    "incremental": incremental,
    "model-values": model_values,
}
