; solver scope 0
(declare-const x (_ BitVec 8))
(assert (bvult (bvadd x #x01) x))
(check-sat)
(reset)
