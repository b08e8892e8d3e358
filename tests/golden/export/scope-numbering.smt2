; solver scope 0
(declare-const x Int)
(assert true)
(check-sat)
(reset)
; solver scope 1
(declare-const x Int)
(assert true)
(check-sat)
(reset)
; solver scope 2
(reset)
