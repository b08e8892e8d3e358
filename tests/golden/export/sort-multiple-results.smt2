; solver scope 0
(declare-sort B 0)
(declare-sort A 0)
