; solver scope 0
(push 4294967295)
(pop 4294967295)
(push 0)
(reset)
