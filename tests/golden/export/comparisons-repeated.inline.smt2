; solver scope 0
(declare-const x Int)
(declare-const y Int)
(declare-const a (_ BitVec 8))
(declare-const b (_ BitVec 8))
(assert (or (bvult a b) (< x y) (bvsge a b) (>= x y) (> x y) (bvule a b)))
(assert (and (>= y x) (bvule b a) (> y x) (bvult b a) (< y x) (bvsge b a)))
(reset)
