; solver scope 0
(assert (let ((tmp (forall ((x Int) (y Int))
                   (let ((tmp_0 (= x y)))
                           tmp_0))))
        tmp))
(check-sat)
(reset)
