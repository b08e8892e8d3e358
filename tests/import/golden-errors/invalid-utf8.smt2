(declare-const |x√(| Int)
