; solver scope 0
(declare-sort S 0)
