; solver scope 0
(declare-fun f (Int) Bool)
(assert (let ((tmp 