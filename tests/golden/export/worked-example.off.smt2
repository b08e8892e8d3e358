; solver scope 0
(declare-const x (_ BitVec 8))
(declare-const y (_ BitVec 8))
(assert (let ((tmp (bvadd x y)))
        (let ((tmp_0 (bvmul tmp tmp)))
        (let ((tmp_1 (= tmp_0 x)))
        tmp_1))))
(reset)
