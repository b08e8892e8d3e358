; solver scope 0
(set-logic QF_LIA)
