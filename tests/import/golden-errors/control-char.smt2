(assert true)
