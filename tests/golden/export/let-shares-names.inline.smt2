; solver scope 0
(declare-const tmp Bool)
(assert (not tmp))
(reset)
