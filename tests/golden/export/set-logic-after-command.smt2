; solver scope 0
(declare-const x Int)
