; solver scope 0
(assert true)
(reset)
; solver scope 1
