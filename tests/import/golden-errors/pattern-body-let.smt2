(declare-fun f (Int) Int)
(assert (forall ((x Int)) (let ((y (f x))) (! (> y 0) :pattern (y)))))
