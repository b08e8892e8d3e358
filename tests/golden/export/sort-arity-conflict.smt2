; solver scope 0
(declare-sort S 0)
(declare-sort T 0)
