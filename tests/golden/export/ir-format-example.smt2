; solver scope 0
(declare-const x (_ BitVec 8))
(assert (let ((tmp (bvadd x #x01)))
        (let ((tmp_0 (bvult tmp x)))
        tmp_0)))
(check-sat)
(reset)
