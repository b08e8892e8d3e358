(assert (= y 1))
