; solver scope 0
(assert (forall ((x Int) (y Int))
        (= x y)))
(check-sat)
(reset)
