; solver scope 0
(assert (let ((tmp (forall ((x Bool))
                   (let ((tmp_0 