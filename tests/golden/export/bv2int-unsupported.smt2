; solver scope 0
(declare-const x (_ BitVec 8))
(push 1)
