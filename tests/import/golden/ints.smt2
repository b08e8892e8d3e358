; Integer arithmetic: numerals of any size, negation folded into literals,
; left-associative minus and div, chained comparisons, abs and divisible.
(set-logic QF_NIA)
(declare-const x Int)
(declare-const y Int)
(assert (> (+ x y 123456789012345678901234567890) (- 5) (- x)))
(assert (<= (- x y 1) (* 2 x y) (div x y 3) (mod x 7)))
(assert (>= (abs x) 0))
(assert ((_ divisible 3) y))
(assert (< x (- (- 7))))
; Solvers read the symbol -5 as a negative numeral, and so does the import.
(assert (< -5 x))
(check-sat)
