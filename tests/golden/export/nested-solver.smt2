; solver scope 0
(declare-sort V 0)
(declare-const b V)
(assert true)
(reset)
; solver scope 1
(declare-sort U 0)
(declare-sort V 0)
(declare-const a U)
(declare-const b V)
(assert true)
(check-sat)
(reset)
