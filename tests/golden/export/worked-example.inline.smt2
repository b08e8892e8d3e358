; solver scope 0
(declare-const x (_ BitVec 8))
(declare-const y (_ BitVec 8))
(assert (let ((tmp (bvadd x y)))
        (= (bvmul tmp tmp) x)))
(reset)
