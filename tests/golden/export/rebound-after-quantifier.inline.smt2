; solver scope 0
(declare-const a Int)
(assert (let ((tmp_0 (+ a a)))
        (and (>= tmp_0 a) (forall ((x Int))
                (let ((tmp (+ a a)))
                        (<= x tmp))))))
(reset)
