; solver scope 0
(push 2)
