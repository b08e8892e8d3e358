; solver scope 0
(assert (= (select (select ((as const (Array Bool (Array Int Int))) ((as const (Array Int Int)) (- 5))) true) 0) (- 5)))
(declare-const c (Array (_ BitVec 2) (_ BitVec 2)))
(assert (= ((as const (Array (_ BitVec 2) (_ BitVec 2))) #b01) c))
(check-sat)
(reset)
