; solver scope 0
(declare-fun f (Int) Int)
(assert (forall ((x Int))
                ( ! (>= (f x) 0) :weight 2
                :pattern ((f x)))))
(check-sat)
(reset)
