"""zorv: SMT formulas built in Python, written as SMT-LIB 2 scripts.

Build a module with solver scopes through the builder, or parse the textual
IR, then export it::

    import zorv

    m = zorv.Module()
    s = m.solver()
    x = s.declare("x", zorv.BitVec(8))
    s.add((x + 1).ult(x))
    s.check()
    print(m.export_smtlib())
    [check] = zorv.solve(m, model=True)     # check.result == "sat"
    print(check.model["x"])                 # 255, a BitVecValue of width 8

Errors of the input raise zorv.Error with the located diagnostic; a term used
where its sort does not fit raises zorv.SortError (also a TypeError) at the
line that made it.
"""

import importlib as _importlib

from ._zorv import (
    And,
    Array,
    BitVec,
    Bool,
    Concat,
    ConstArray,
    Distinct,
    Error,
    Extract,
    Func,
    If,
    Implies,
    Int,
    Module,
    Not,
    Or,
    Product,
    Select,
    Solver,
    Sort,
    SortError,
    Store,
    Sum,
    Term,
    Xor,
    import_smtlib,
    parse,
    parse_file,
)
from ._export import export_smtlib as _export_smtlib
from ._solving import (
    ArrayValue,
    BitVecValue,
    CheckResult,
    FunctionValue,
    UninterpretedValue,
    solve,
)

Module.export_smtlib = _export_smtlib

__all__ = [
    "And", "Array", "BitVec", "Bool", "Concat", "ConstArray",
    "Distinct", "Error", "Extract", "Func", "If", "Implies", "Int",
    "Module", "Not", "Or", "Product", "Select", "Solver", "Sort", "SortError",
    "Store", "Sum", "Term", "Xor", "import_smtlib", "parse", "parse_file",
    "ArrayValue", "BitVecValue", "CheckResult", "FunctionValue",
    "UninterpretedValue", "solve",
]

# Modules that other parts of the project add to the package; each is
# imported when first used, and a build without it simply lacks the name.
_OPTIONAL_MODULES = ("batch",)


def __getattr__(name):
    if name in _OPTIONAL_MODULES:
        try:
            return _importlib.import_module("." + name, __name__)
        except ModuleNotFoundError as missing:
            if missing.name != __name__ + "." + name:
                raise
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
