; solver scope 0
(declare-sort U 0)
(declare-const u U)
(reset)
; solver scope 1
