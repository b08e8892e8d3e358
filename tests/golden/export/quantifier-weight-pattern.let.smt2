; solver scope 0
(declare-fun f (Int) Int)
(assert (let ((tmp (forall ((x Int))
                           ( ! (let ((tmp_0 (f x)))
                           (let ((tmp_1 (>= tmp_0 0)))
                           tmp_1)) :weight 2
                           :pattern ((let ((tmp_2 (f x)))
                           tmp_2))))))
        tmp))
(check-sat)
(reset)
