#!/usr/bin/env python3
"""Writes a realistic batch: bounded model checks of small circuits.

Three circuits, each in several variants (widths, capacities, targets), each
unrolled from its reset state for depths 1..K with one property, as textual
IR programs (one solver scope, one check each):

  counter  an enabled, resettable counter modulo M: "it stays below M"
           (an invariant: unsat at every depth) or "it never shows T"
           (violated from depth T on)
  shift    a shift register of L bits fed one input bit a step: "it never
           holds the pattern P" (violated once enough bits went in)
  fifo     a FIFO of capacity C over a byte memory (an array), with push,
           pop, head, tail and count: "count stays at most C" (an
           invariant) or "it is never full" (violated from depth C on)

  bmc_batch.py OUTDIR --depth K --variants V     3 x V x K programs
  bmc_batch.py OUTDIR --count N [--depth K]      the first N of that sequence

The answers are known from the circuits; `--answers FILE` writes one line
"NAME sat|unsat" per program, so a batch run can be checked.
"""

import argparse
import os
import sys


class Program:
    """Collects the lines of one solver scope and hands out value names."""

    def __init__(self, comment):
        self.lines = ["// " + line for line in comment.splitlines()]
        self.lines.append("smt.solver {")
        self.counter = 0

    def op(self, text, result_type):
        self.counter += 1
        name = "%%v%d" % self.counter
        self.lines.append("  %s = %s : %s" % (name, text, result_type))
        return name

    def stmt(self, text):
        self.lines.append("  " + text)

    def declare(self, prefix, result_type):
        return self.op('smt.declare_fun [name_prefix = "%s"]' % prefix, result_type)

    def bv(self, value, width):
        return self.op("smt.bv.constant [value = %s]" % bv_literal(value, width),
                       "bv<%d>" % width)

    def text(self):
        return "\n".join(self.lines + ["}", ""])


def bv_literal(value, width):
    value &= (1 << width) - 1
    if width % 4 == 0:
        return "#x" + format(value, "0%dx" % (width // 4))
    return "#b" + format(value, "0%db" % width)


def bv_type(width):
    return "bv<%d>" % width


def finish(p, bad_states):
    """Asserts that some step shows a bad state, and checks."""
    if len(bad_states) == 1:
        bad = bad_states[0]
    else:
        bad = p.op("smt.or(%s)" % ", ".join(bad_states), "bool")
    p.stmt("smt.assert(%s)" % bad)
    p.stmt("smt.check { smt.yield } { smt.yield } { smt.yield }")
    return p.text()


def counter(variant, depth):
    width = 4 + variant % 5
    modulus = (1 << width) - 1 - (variant // 5) % 4
    target = 1 + (variant * 7) % (modulus - 1)
    invariant = variant % 2 == 0
    prop = ("it stays below %d" % modulus if invariant
            else "it never shows %d" % target)
    p = Program("Counter of %d bits modulo %d, enable and reset, unrolled %d "
                "steps.\nProperty: %s." % (width, modulus, depth, prop))
    p.stmt('smt.set_logic [logic = "QF_BV"]')
    t = bv_type(width)
    zero, one = p.bv(0, width), p.bv(1, width)
    last = p.bv(modulus - 1, width)
    bound = p.bv(modulus if invariant else target, width)
    state = zero
    bad = []
    for step in range(depth + 1):
        if invariant:
            bad.append(p.op("smt.bv.cmp(%s, %s) [pred = uge]" % (state, bound), "bool"))
        else:
            bad.append(p.op("smt.eq(%s, %s)" % (state, bound), "bool"))
        if step == depth:
            break
        enable, reset = p.declare("en", "bool"), p.declare("rst", "bool")
        wraps = p.op("smt.eq(%s, %s)" % (state, last), "bool")
        inc = p.op("smt.bv.add(%s, %s)" % (state, one), t)
        counted = p.op("smt.ite(%s, %s, %s)" % (wraps, zero, inc), t)
        enabled = p.op("smt.ite(%s, %s, %s)" % (enable, counted, state), t)
        state = p.op("smt.ite(%s, %s, %s)" % (reset, zero, enabled), t)
    return finish(p, bad), (not invariant) and depth >= target


def shift(variant, depth):
    length = 3 + variant % 6
    pattern = (variant * 0x9E3779B1 >> 7) % (1 << length) | 1
    p = Program("Shift register of %d bits fed a bit a step, unrolled %d "
                "steps.\nProperty: it never holds %s." %
                (length, depth, bv_literal(pattern, length)))
    p.stmt('smt.set_logic [logic = "QF_BV"]')
    t = bv_type(length)
    one_bit, zero_bit = p.bv(1, 1), p.bv(0, 1)
    target = p.bv(pattern, length)
    state = p.bv(0, length)
    bad = []
    for step in range(depth + 1):
        bad.append(p.op("smt.eq(%s, %s)" % (state, target), "bool"))
        if step == depth:
            break
        bit = p.declare("in", "bool")
        fed = p.op("smt.ite(%s, %s, %s)" % (bit, one_bit, zero_bit), "bv<1>")
        if length == 1:
            state = fed
        else:
            kept = p.op("smt.bv.extract(%s) [low_bit = 0]" % state,
                        bv_type(length - 1))
            state = p.op("smt.bv.concat(%s, %s)" % (kept, fed), t)
    # Only the bits fed so far can be ones: the pattern shows up once
    # enough bits went in to reach its highest one.
    return finish(p, bad), depth >= pattern.bit_length()


def fifo(variant, depth):
    address_bits = 2 + variant % 2
    capacity = 1 << address_bits
    # Relations between the pointers and the count ("tail - head is the
    # count modulo C") make z3 and cvc5 take minutes from depth 12 on, as
    # do properties of the bytes read back; the bound on the count stays
    # within a fifth of a second at depth 20.
    invariant = variant % 2 == 0
    prop = ("count stays at most %d" % capacity if invariant
            else "it is never full")
    p = Program("FIFO of %d bytes over an array memory, push and pop, "
                "unrolled %d steps.\nProperty: %s." % (capacity, depth, prop))
    p.stmt('smt.set_logic [logic = "QF_ABV"]')
    a, c = bv_type(address_bits), bv_type(address_bits + 1)
    address_one = p.bv(1, address_bits)
    count_one, count_zero = p.bv(1, address_bits + 1), p.bv(0, address_bits + 1)
    full = p.bv(capacity, address_bits + 1)
    memory = p.declare("mem", "array<%s -> bv<8>>" % a)
    head = tail = p.bv(0, address_bits)
    count = count_zero
    bad = []
    for step in range(depth + 1):
        if invariant:
            bad.append(p.op("smt.bv.cmp(%s, %s) [pred = ugt]" % (count, full), "bool"))
        else:
            bad.append(p.op("smt.eq(%s, %s)" % (count, full), "bool"))
        if step == depth:
            break
        push, pop = p.declare("push", "bool"), p.declare("pop", "bool")
        data = p.declare("data", "bv<8>")
        not_full = p.op("smt.bv.cmp(%s, %s) [pred = ult]" % (count, full), "bool")
        not_empty = p.op("smt.bv.cmp(%s, %s) [pred = ugt]" % (count, count_zero), "bool")
        do_push = p.op("smt.and(%s, %s)" % (push, not_full), "bool")
        do_pop = p.op("smt.and(%s, %s)" % (pop, not_empty), "bool")
        # A write every step, of the old byte when nothing is pushed: no
        # choice between whole memories.
        held = p.op("smt.array.select(%s, %s)" % (memory, tail), "bv<8>")
        written = p.op("smt.ite(%s, %s, %s)" % (do_push, data, held), "bv<8>")
        memory = p.op("smt.array.store(%s, %s, %s)" % (memory, tail, written),
                      "array<%s -> bv<8>>" % a)
        next_tail = p.op("smt.bv.add(%s, %s)" % (tail, address_one), a)
        tail = p.op("smt.ite(%s, %s, %s)" % (do_push, next_tail, tail), a)
        next_head = p.op("smt.bv.add(%s, %s)" % (head, address_one), a)
        head = p.op("smt.ite(%s, %s, %s)" % (do_pop, next_head, head), a)
        pushed = p.op("smt.ite(%s, %s, %s)" % (do_push, count_one, count_zero), c)
        popped = p.op("smt.ite(%s, %s, %s)" % (do_pop, count_one, count_zero), c)
        grown = p.op("smt.bv.add(%s, %s)" % (count, pushed), c)
        minus_popped = p.op("smt.bv.neg(%s)" % popped, c)
        count = p.op("smt.bv.add(%s, %s)" % (grown, minus_popped), c)
    return finish(p, bad), (not invariant) and depth >= capacity


CIRCUITS = (("counter", counter), ("shift", shift), ("fifo", fifo))


def programs(depth, variants=None, count=None):
    """Yields (name, text, expected answer) in batch order: variant by
    variant, each at depths 1..K with the three circuits side by side, so
    that any prefix mixes all shapes and sizes."""
    produced = 0
    variant = 0
    while variants is None or variant < variants:
        for d in range(1, depth + 1):
            for circuit, make in CIRCUITS:
                if count is not None and produced >= count:
                    return
                text, sat = make(variant, d)
                name = "%s-v%03d-d%02d" % (circuit, variant, d)
                yield name, text, "sat" if sat else "unsat"
                produced += 1
        variant += 1


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    parser.add_argument("--depth", type=int, default=20, help="K (default 20)")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--variants", type=int, help="variants of each circuit")
    group.add_argument("--count", type=int, help="number of programs")
    parser.add_argument("--answers", help="write 'NAME sat|unsat' lines here")
    args = parser.parse_args(argv)
    if args.depth < 1:
        parser.error("--depth must be at least 1")
    os.makedirs(args.outdir, exist_ok=True)
    answers = []
    for name, text, answer in programs(args.depth, args.variants, args.count):
        with open(os.path.join(args.outdir, name + ".zorv"), "w") as f:
            f.write(text)
        answers.append("%s %s\n" % (name, answer))
    if args.answers:
        with open(args.answers, "w") as f:
            f.writelines(answers)
    print("wrote %d programs to %s" % (len(answers), args.outdir))


if __name__ == "__main__":
    main(sys.argv[1:])
