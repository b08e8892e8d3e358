(declare-datatypes ((L 0)) (((nil) (cons (hd Int) (tl L)))))
