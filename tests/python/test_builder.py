"""The builder: each operator and function gives its SMT-LIB operation, and
every misuse raises at the call that made it."""

import pytest

import zorv

BV8, BV4 = zorv.BitVec(8), zorv.BitVec(4)


def asserted(make):
    """The inlined assertion of the Bool term make(s, x, y, p, q, i, j)
    builds, from x, y: BitVec(8), p, q: Bool, i, j: Int."""
    m = zorv.Module()
    s = m.solver()
    terms = [s.declare(n, sort) for n, sort in
             [("x", BV8), ("y", BV8), ("p", zorv.Bool), ("q", zorv.Bool),
              ("i", zorv.Int), ("j", zorv.Int)]]
    s.add(make(s, *terms))
    lines = m.export_smtlib(inline_single_use=True).splitlines()
    return next(line for line in lines if line.startswith("(assert "))[8:-1]


OPERATORS = [
    (lambda s, x, y, p, q, i, j: x + y == x * y, "(= (bvadd x y) (bvmul x y))"),
    (lambda s, x, y, p, q, i, j: x - y == -x, "(= (bvadd x (bvneg y)) (bvneg x))"),
    (lambda s, x, y, p, q, i, j: (x & y) != (x | y), "(distinct (bvand x y) (bvor x y))"),
    (lambda s, x, y, p, q, i, j: (x ^ ~y) == (x << 3), "(= (bvxor x (bvnot y)) (bvshl x #x03))"),
    (lambda s, x, y, p, q, i, j: (1 - x).ult(y), "(bvult (bvadd #x01 (bvneg x)) y)"),
    (lambda s, x, y, p, q, i, j: x.sge(-128), "(bvsge x #x80)"),
    (lambda s, x, y, p, q, i, j: x.udiv(y).ule(x.srem(y)), "(bvule (bvudiv x y) (bvsrem x y))"),
    (lambda s, x, y, p, q, i, j: x.lshr(1).ugt(x.ashr(y)), "(bvugt (bvlshr x #x01) (bvashr x y))"),
    (lambda s, x, y, p, q, i, j: x.smod(y).slt(x.urem(2)), "(bvslt (bvsmod x y) (bvurem x #x02))"),
    (lambda s, x, y, p, q, i, j: x.sdiv(y).sle(y).__and__(x.sgt(y)).__or__(x.uge(0)),
     "(or (and (bvsle (bvsdiv x y) y) (bvsgt x y)) (bvuge x #x00))"),
    (lambda s, x, y, p, q, i, j: x.concat(y).extract(11, 4) == zorv.Extract(zorv.Concat(y, x, y), 19, 12),
     "(= ((_ extract 11 4) (concat x y)) ((_ extract 19 12) (concat (concat y x) y)))"),
    (lambda s, x, y, p, q, i, j: x.repeat(2) == zorv.Concat(x, x),
     "(= ((_ repeat 2) x) (concat x x))"),
    (lambda s, x, y, p, q, i, j: (i + 3) * j - i < -i + 7,
     "(< (- (* (+ i 3) j) i) (+ (- 0 i) 7))"),
    (lambda s, x, y, p, q, i, j: zorv.And(i.div(j) >= i.mod(2), 2 > i, i <= j),
     "(and (>= (div i j) (mod i 2)) (< i 2) (<= i j))"),
    (lambda s, x, y, p, q, i, j: zorv.Sum(i, j, 5) == zorv.Product(i, j),
     "(= (+ i j 5) (* i j))"),
    (lambda s, x, y, p, q, i, j: zorv.Sum(x, y, 1) == x, "(= (bvadd (bvadd x y) #x01) x)"),
    (lambda s, x, y, p, q, i, j: zorv.Implies(p & ~q, zorv.Xor(p, q, True) ^ p),
     "(=> (and p (not q)) (xor (xor p q true) p))"),
    (lambda s, x, y, p, q, i, j: zorv.Or([p, zorv.Not(q), False]), "(or p (not q) false)"),
    (lambda s, x, y, p, q, i, j: zorv.If(p, x, 255) == zorv.If(q, 0, y),
     "(= (ite p x #xff) (ite q #x00 y))"),
    (lambda s, x, y, p, q, i, j: zorv.Distinct(x, y, 7), "(distinct x y #x07)"),
    (lambda s, x, y, p, q, i, j: s.value(True) == (i == 10 ** 30),
     "(= true (= i 1000000000000000000000000000000))"),
    (lambda s, x, y, p, q, i, j: i == -(10 ** 30),
     "(= i (- 1000000000000000000000000000000))"),
]


@pytest.mark.parametrize("make,expected", OPERATORS)
def test_operator_gives_smtlib_operation(make, expected):
    assert asserted(make) == expected


def test_arrays_functions_and_wide_constants():
    m = zorv.Module()
    s = m.solver()
    wide = zorv.BitVec(100)
    memory = s.declare("m", zorv.Array(zorv.Int, wide))
    f = s.declare("f", zorv.Func([zorv.Int, zorv.Bool], zorv.Int))
    zero = s.const_array(zorv.Array(zorv.Int, wide), 0)
    s.add(memory.store(f(1, True), 2 ** 100 - 1)[3] == zorv.Select(zero, 4))
    s.add(zorv.Store(memory, 0, -1) == zorv.ConstArray(zorv.Array(zorv.Int, wide),
                                                       s.value(7, wide)))
    text = m.export_smtlib(inline_single_use=True)
    assert "(declare-fun f (Int Bool) Int)" in text
    assert "(select (store m (f 1 true) #x" + "f" * 25 + ") 3)" in text
    assert "((as const (Array Int (_ BitVec 100))) #x" + "0" * 25 + ")" in text
    assert "(= (store m 0 #x" + "f" * 25 + ")" in text


def test_quantifier_names_patterns_weight_and_nesting():
    m = zorv.Module()
    s = m.solver()
    f = s.declare("f", zorv.Func([zorv.Int], zorv.Int))
    s.add(s.forall([zorv.Int, zorv.Int],
                   lambda a, b: s.exists(zorv.Int, lambda c: f(a) + f(b) == c,
                                         names=["k"]),
                   patterns=[lambda a, b: [f(a), f(b)]], weight=3))
    s.add(s.exists(zorv.Bool, lambda *v: v[0]))
    text = m.export_smtlib(inline_single_use=True)
    assert "(forall ((a Int) (b Int))" in text
    assert "(exists ((k Int))" in text
    assert ":weight 3" in text and ":pattern ((f a)(f b))" in text
    assert "(exists ((tmp Bool))" in text
    m.verify()


def test_quantifier_whose_function_fails_leaves_nothing_behind():
    m = zorv.Module()
    s = m.solver()
    x = s.declare("x", BV8)
    escaped = []

    def body(v):
        escaped.append(v + x)
        raise RuntimeError("stop")

    with pytest.raises(RuntimeError, match="stop"):
        s.forall(BV8, body)
    # x has one use left, so it is written in place, and the term made inside
    # the failed body cannot be used.
    s.add(x.ult(1))
    assert "(assert (bvult x #x01))" in m.export_smtlib(inline_single_use=True)
    with pytest.raises(zorv.SortError, match="out of scope"):
        escaped[0] + 1
    m.verify()


SORT_ERRORS = [
    (lambda s, x, y, i, p: x + i, "'smt.bv.add' op operand 1 must be a bit-vector, got int"),
    (lambda s, x, y, i, p: x + y, "must have the type of operand 0 (bv<8>), got bv<4>"),
    (lambda s, x, y, i, p: x < x, "signed and an unsigned order"),
    (lambda s, x, y, i, p: p < p, "not defined on Bool terms"),
    (lambda s, x, y, i, p: x >> 1, "lshr"),
    (lambda s, x, y, i, p: i // 2, "div()"),
    (lambda s, x, y, i, p: i % 2, "mod()"),
    (lambda s, x, y, i, p: p + p, "'\\+' is not defined on Bool terms"),
    (lambda s, x, y, i, p: x + True, "a Python bool cannot stand for a term of sort BitVec(8)"),
    (lambda s, x, y, i, p: p & 1, "a Python int cannot stand for a term of sort Bool"),
    (lambda s, x, y, i, p: s.add(x), "'smt.assert' op operand 0 must be bool"),
    (lambda s, x, y, i, p: i.ult(i), "ult() applies to bit-vectors"),
    (lambda s, x, y, i, p: x.div(x), "div() applies to Int terms"),
    (lambda s, x, y, i, p: x[0], "only arrays can be indexed"),
    (lambda s, x, y, i, p: x(1), "only functions can be applied"),
    (lambda s, x, y, i, p: zorv.And(True, False), "needs at least one term"),
    (lambda s, x, y, i, p: zorv.Xor(p), "needs at least 2 operands"),
    (lambda s, x, y, i, p: zorv.Concat(x, 1), "a Python int has no width"),
    (lambda s, x, y, i, p: zorv.If(i, x, x), "'smt.ite' op condition must be bool"),
    (lambda s, x, y, i, p: s.forall([], lambda: True), "at least one bound variable"),
    (lambda s, x, y, i, p: s.forall(BV8, lambda v: v), "must yield exactly one bool"),
    (lambda s, x, y, i, p: s.forall(BV8, lambda v: v == 0, patterns=[lambda v: v]),
     "must be an application computed in the pattern block"),
    (lambda s, x, y, i, p: bool(x + 1), "no Python truth value"),
]


@pytest.mark.parametrize("make,message", SORT_ERRORS)
def test_misuse_raises_sort_error(make, message):
    m = zorv.Module()
    s = m.solver()
    x, y = s.declare("x", BV8), s.declare("y", BV4)
    i, p = s.declare("i", zorv.Int), s.declare("p", zorv.Bool)
    before = m.export_smtlib()
    with pytest.raises(zorv.SortError, match=message.replace("(", r"\(").replace(")", r"\)")):
        make(s, x, y, i, p)
    # The failed call added nothing.
    assert m.export_smtlib() == before
    m.verify()


VALUE_ERRORS = [
    (lambda s, x: x + 256, "256 does not fit in 8 bits"),
    (lambda s, x: x + (-129), "-129 does not fit in 8 bits"),
    (lambda s, x: s.value(2 ** 64, zorv.BitVec(64)), "does not fit in 64 bits"),
    (lambda s, x: x.extract(8, 0), "needs width > high >= low >= 0"),
    (lambda s, x: x.repeat(0), "repeat\\(\\) needs a count"),
    (lambda s, x: s.push(-1), "push count"),
    (lambda s, x: zorv.BitVec(0), "width must be at least 1"),
    (lambda s, x: s.forall(BV8, lambda v: v == 0, names=["a", "b"]), "names must name 1"),
]


@pytest.mark.parametrize("make,message", VALUE_ERRORS)
def test_bad_numbers_raise_value_error(make, message):
    m = zorv.Module()
    s = m.solver()
    with pytest.raises(ValueError, match=message):
        make(s, s.declare("x", BV8))


def test_terms_stay_within_their_module_and_scope():
    first, second = zorv.Module(), zorv.Module()
    a, b = first.solver(), first.solver()
    x = a.declare("x", BV8)
    with pytest.raises(zorv.SortError, match="another solver scope"):
        b.add(x == 1)
    with pytest.raises(zorv.SortError, match="another module"):
        second.solver().add(x == 1)
    with pytest.raises(zorv.Error, match="while a quantifier"):
        a.forall(BV8, lambda v: a.add(v == 0))


def test_statements_and_declarations_keep_their_order():
    m = zorv.Module()
    s = m.solver()
    s.set_logic("QF_LIA")
    s.push(2)
    n = s.declare(None, zorv.Int)
    s.add(n > 0, True)
    s.check()
    s.pop(2)
    s.reset()
    s.check()
    assert m.export_smtlib().splitlines() == [
        "; solver scope 0", "(set-logic QF_LIA)", "(push 2)",
        "(declare-const tmp Int)",
        "(assert (let ((tmp_0 (> tmp 0)))", "        tmp_0))", "(assert true)",
        "(check-sat)", "(pop 2)", "(reset)", "(check-sat)", "(reset)"]


def test_sorts_compare_print_and_describe_themselves():
    cell = zorv.Sort("List", [zorv.Sort("Elem")])
    f = zorv.Func([zorv.Int, cell], zorv.Array(zorv.BitVec(32), zorv.Bool))
    assert f == zorv.Func([zorv.Int, zorv.Sort("List", [zorv.Sort("Elem")])],
                          zorv.Array(zorv.BitVec(32), zorv.Bool))
    assert hash(zorv.BitVec(8)) == hash(BV8) and zorv.BitVec(8) != BV4
    assert repr(f) == "Func([Int, Sort('List', [Sort('Elem')])], Array(BitVec(32), Bool))"
    assert str(f) == "func<(int, sort<List[sort<Elem>]>) -> array<bv<32> -> bool>>"
    assert (f.kind, f.domain, f.range.kind) == ("func", [zorv.Int, cell], "array")
    assert (BV8.width, cell.name, cell.params, zorv.Bool.width) == (8, "List", [zorv.Sort("Elem")], None)
    with pytest.raises(zorv.SortError):
        zorv.Func([zorv.Int], f)
    m = zorv.Module()
    s = m.solver()
    g = s.declare("g", f)
    assert g.sort == f and g.name == "g" and repr(g).startswith("<zorv.Term Func(")


def test_terms_work_as_dictionary_keys():
    m = zorv.Module()
    s = m.solver()
    x, y = s.declare("x", BV8), s.declare("y", BV8)
    seen = {x: "x", y: "y"}
    assert seen[x] == "x" and x in [y, x] and (x != y)
    assert len({x, y, x}) == 2
