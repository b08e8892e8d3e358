; solver scope 0
(declare-const p Bool)
(assert (let ((tmp (not p)))
        (let ((tmp_0 