(declare-const x Int)
(set-logic QF_LIA)
