(declare-const s Int)
(assert (str.in_re s s))
