; solver scope 0
(declare-const x (_ BitVec 2))
(assert (let ((tmp ((_ repeat 4294967295) x)))
        (let ((tmp_0 (= tmp tmp)))
        tmp_0)))
(reset)
