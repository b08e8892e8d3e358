; solver scope 0
(declare-fun f (Int) Bool)
(reset)
(assert (let ((tmp (exists ((tmp_0 Int))
                   