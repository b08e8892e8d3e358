(declare-const x (_ BitVec 8))
(assert (= ((_ extract 8 1) x) #x00))
