(assert 5)
