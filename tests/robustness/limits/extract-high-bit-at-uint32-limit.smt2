; solver scope 0
(declare-const x (_ BitVec 4294967296))
(assert (let ((tmp ((_ extract 4294967295 4294967295) x)))
        (let ((tmp_0 (= tmp #b1)))
        tmp_0)))
(reset)
