(define-fun inc ((a Int)) Int (and a true))
