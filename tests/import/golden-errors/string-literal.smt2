(assert (= "a" "b"))
