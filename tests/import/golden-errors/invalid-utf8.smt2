(declare-const x Int)
(assert (= x Ã())
