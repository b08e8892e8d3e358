; solver scope 0
(declare-const a (_ BitVec 9223372036854775806))
(declare-const b (_ BitVec 1))
(assert (let ((tmp (concat a b)))
        (let ((tmp_0 (= tmp tmp)))
        tmp_0)))
(reset)
