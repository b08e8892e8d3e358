; solver scope 0
(assert (let ((tmp (forall ((x Int))
                           ( ! (let ((tmp_0 (= x x)))
                           tmp_0) :weight 4294967295))))
        tmp))
(reset)
