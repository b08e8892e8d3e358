; solver scope 0
(push 1)
(declare-const b Bool)
(pop 1)
(assert 