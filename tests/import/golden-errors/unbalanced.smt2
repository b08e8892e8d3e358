(assert (and true
  (or false
