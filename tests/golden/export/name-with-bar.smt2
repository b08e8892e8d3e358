; solver scope 0
(declare-const a Int)
