; solver scope 0
(assert (let ((tmp (forall ((tmp_0 Int) (tmp_1 Int))
                           ( ! false
                           :pattern ((let ((tmp_2 (+ tmp_1 0)))
                           tmp_2)(let ((tmp_3 (+ tmp_1 0)))
                           (let ((tmp_4 (+ tmp_1 tmp_3)))
                           tmp_4)))))))
        tmp))
(check-sat)
(reset)
