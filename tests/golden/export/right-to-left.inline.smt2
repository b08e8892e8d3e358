; solver scope 0
(declare-const x (_ BitVec 4))
(declare-const y (_ BitVec 4))
(assert (let ((tmp (bvnot y)))
        (let ((tmp_0 (bvneg x)))
        (= (bvadd tmp_0 tmp) (bvmul tmp_0 tmp)))))
(reset)
