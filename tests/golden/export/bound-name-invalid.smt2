; solver scope 0
(assert (let ((tmp 