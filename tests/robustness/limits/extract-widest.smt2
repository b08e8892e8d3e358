; solver scope 0
(declare-const x (_ BitVec 9223372036854775807))
(assert (let ((tmp ((_ extract 9223372036854775806 4294967295) x)))
        (let ((tmp_0 (= tmp tmp)))
        tmp_0)))
(reset)
