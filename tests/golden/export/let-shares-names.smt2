; solver scope 0
(declare-const tmp Bool)
(assert (let ((tmp_0 (not tmp)))
        tmp_0))
(reset)
