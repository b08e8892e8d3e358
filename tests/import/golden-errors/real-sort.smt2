(set-logic QF_LRA)
(declare-const x Real)
