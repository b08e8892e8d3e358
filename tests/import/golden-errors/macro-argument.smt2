(define-fun inc ((a Int)) Int (+ a 1))
(assert (= (inc true) 2))
