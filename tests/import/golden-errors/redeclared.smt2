(declare-const x Int)
(declare-fun x () Bool)
