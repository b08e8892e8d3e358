; Bytes of 0x80 and above in a quoted symbol are kept, UTF-8 or not, as
; the solvers keep them.
(declare-const |cafÃ©| Int)
(declare-const |xÿ| Int)
(assert (= |cafÃ©| |xÿ|))
