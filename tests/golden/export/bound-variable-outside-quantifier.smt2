; solver scope 0
(assert 