; RUN: --import-smtlib --verbose
(set-info :status sat)
(declare-const x Int)
(assert (forall ((y Int)) (! (> y x) :qid q1)))
(check-sat)
(get-model)
