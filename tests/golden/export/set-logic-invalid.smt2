; solver scope 0
(reset)
