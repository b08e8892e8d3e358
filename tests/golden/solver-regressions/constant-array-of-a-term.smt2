; solver scope 0
