; solver scope 0
(assert true)
