; solver scope 0
(declare-fun f (Int) Bool)
(assert (and (forall ((x_0 Int))
        (f x_0)) (forall ((x Int) (y Int))
                ( ! (=> (f x) (f y))
                :pattern ((f x))))))
(check-sat)
(reset)
