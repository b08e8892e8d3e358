; solver scope 0
(declare-fun f (Int Int) Bool)
(declare-fun h (Bool) Bool)
(assert (and true (forall ((x Int))
                ( ! (not (exists ((y Int))
                                (let ((tmp (f x y)))
                                        (and tmp (f y x) tmp)))) :weight 1
                :pattern ((h (forall ((z Int))
                (f x z))))))))
(check-sat)
(reset)
