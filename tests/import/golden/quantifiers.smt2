; Quantifiers keep their variable names, patterns and weights; other
; attributes are dropped.
(declare-sort U 0)
(declare-fun f (U) U)
(declare-fun p (U U) Bool)
(declare-const c U)
(assert (forall ((x U)) (! (= (f (f x)) x) :pattern ((f x)) :weight 3 :qid ax1)))
(assert (forall ((x U) (y U)) (! (=> (p x y) (p y x)) :pattern ((p x y) (f y)) :pattern ((p y x)))))
(assert (exists ((x U)) (and (p x c) (forall ((x U)) (p x x)))))
(assert (let ((d (f c))) (forall ((z U)) (! (p z d) :pattern ((p z d))))))
(check-sat)
