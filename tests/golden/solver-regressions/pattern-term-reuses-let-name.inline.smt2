; solver scope 0
(assert (forall ((tmp Int) (tmp_0 Int))
                ( ! false
                :pattern ((let ((tmp_1 (+ tmp_0 0)))
                tmp_1)(let ((tmp_2 (+ tmp_0 0)))
                (+ tmp_0 tmp_2))))))
(check-sat)
(reset)
