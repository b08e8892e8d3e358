; solver scope 0
(declare-const p Bool)
(assert p)
(check-sat)
(reset)
