"""Type information of the package zorv, for editors and type checkers."""

import os
from typing import BinaryIO, Callable, Iterable, Optional, Sequence, Union, overload

_Operand = Union["Term", bool, int]
_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class Error(Exception):
    """An error of the input or of a call; its text is the located diagnostic."""
    message: str
    file: Optional[str]
    line: Optional[int]
    column: Optional[int]


class SortError(Error, TypeError):
    """A term used where its sort does not fit."""


class Sort:
    """An SMT sort; ``Sort(name, params)`` is an uninterpreted sort."""
    def __init__(self, name: str, params: Sequence["Sort"] = ...) -> None: ...
    @property
    def kind(self) -> str:
        """One of 'bool', 'int', 'bitvec', 'array', 'func', 'sort'."""
    @property
    def width(self) -> Optional[int]:
        """The width of a bit-vector sort."""
    @property
    def domain(self) -> Union["Sort", list["Sort"], None]:
        """The index sort of an array, the argument sorts of a function."""
    @property
    def range(self) -> Optional["Sort"]:
        """The element sort of an array, the result sort of a function."""
    @property
    def name(self) -> Optional[str]:
        """The name of an uninterpreted sort."""
    @property
    def params(self) -> list["Sort"]:
        """The sort parameters of an uninterpreted sort."""
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...


Bool: Sort
Int: Sort


def BitVec(width: int) -> Sort:
    """The sort of bit-vectors of `width` bits."""
def Array(domain: Sort, range: Sort) -> Sort:
    """The sort of arrays from `domain` to `range`."""
def Func(domain: Sequence[Sort], range: Sort) -> Sort:
    """The sort of functions from the sorts of `domain` to `range`."""


class Term:
    """A term of a solver scope; operators build SMT operations."""
    @property
    def sort(self) -> Sort:
        """The term's sort."""
    @property
    def name(self) -> Optional[str]:
        """The name asked for when the term was declared."""
    def __add__(self, other: _Operand) -> "Term": ...
    def __radd__(self, other: _Operand) -> "Term": ...
    def __sub__(self, other: _Operand) -> "Term": ...
    def __rsub__(self, other: _Operand) -> "Term": ...
    def __mul__(self, other: _Operand) -> "Term": ...
    def __rmul__(self, other: _Operand) -> "Term": ...
    def __and__(self, other: _Operand) -> "Term": ...
    def __rand__(self, other: _Operand) -> "Term": ...
    def __or__(self, other: _Operand) -> "Term": ...
    def __ror__(self, other: _Operand) -> "Term": ...
    def __xor__(self, other: _Operand) -> "Term": ...
    def __rxor__(self, other: _Operand) -> "Term": ...
    def __lshift__(self, other: _Operand) -> "Term": ...
    def __rlshift__(self, other: _Operand) -> "Term": ...
    def __neg__(self) -> "Term": ...
    def __invert__(self) -> "Term": ...
    def __lt__(self, other: _Operand) -> "Term": ...
    def __le__(self, other: _Operand) -> "Term": ...
    def __gt__(self, other: _Operand) -> "Term": ...
    def __ge__(self, other: _Operand) -> "Term": ...
    def __eq__(self, other: _Operand) -> "Term": ...  # type: ignore[override]
    def __ne__(self, other: _Operand) -> "Term": ...  # type: ignore[override]
    def __bool__(self) -> bool:
        """Only for an equation of two terms: whether they are the same term."""
    def __hash__(self) -> int: ...
    def ult(self, other: _Operand) -> "Term":
        """Unsigned less than (bvult)."""
    def ule(self, other: _Operand) -> "Term":
        """Unsigned less than or equal (bvule)."""
    def ugt(self, other: _Operand) -> "Term":
        """Unsigned greater than (bvugt)."""
    def uge(self, other: _Operand) -> "Term":
        """Unsigned greater than or equal (bvuge)."""
    def slt(self, other: _Operand) -> "Term":
        """Signed less than (bvslt)."""
    def sle(self, other: _Operand) -> "Term":
        """Signed less than or equal (bvsle)."""
    def sgt(self, other: _Operand) -> "Term":
        """Signed greater than (bvsgt)."""
    def sge(self, other: _Operand) -> "Term":
        """Signed greater than or equal (bvsge)."""
    def udiv(self, other: _Operand) -> "Term":
        """Unsigned division (bvudiv)."""
    def sdiv(self, other: _Operand) -> "Term":
        """Signed division (bvsdiv)."""
    def urem(self, other: _Operand) -> "Term":
        """Unsigned remainder (bvurem)."""
    def srem(self, other: _Operand) -> "Term":
        """Signed remainder, sign of the dividend (bvsrem)."""
    def smod(self, other: _Operand) -> "Term":
        """Signed remainder, sign of the divisor (bvsmod)."""
    def lshr(self, other: _Operand) -> "Term":
        """Logical shift right (bvlshr)."""
    def ashr(self, other: _Operand) -> "Term":
        """Arithmetic shift right (bvashr)."""
    def div(self, other: _Operand) -> "Term":
        """SMT-LIB integer division (div)."""
    def mod(self, other: _Operand) -> "Term":
        """SMT-LIB integer remainder (mod), never negative."""
    def concat(self, other: "Term") -> "Term":
        """This term's bits above those of `other`."""
    def extract(self, high: int, low: int) -> "Term":
        """Bits `high` down to `low` (both included)."""
    def repeat(self, count: int) -> "Term":
        """The bit-vector written `count` times side by side."""
    def __getitem__(self, index: _Operand) -> "Term":
        """The element of an array at `index`."""
    def store(self, index: _Operand, value: _Operand) -> "Term":
        """The array with `value` at `index`."""
    def __call__(self, *args: _Operand) -> "Term":
        """The application of a declared function."""


class Solver:
    """One solver scope of a module: declarations, assertions, commands."""
    @property
    def module(self) -> "Module":
        """The module the scope belongs to."""
    def declare(self, name: Optional[str], sort: Sort) -> Term:
        """Declares a constant or (with a Func sort) a function."""
    def value(self, value: Union[bool, int], sort: Optional[Sort] = None) -> Term:
        """A constant of a Python bool or int."""
    def const_array(self, sort: Sort, value: _Operand) -> Term:
        """The array of `sort` holding `value` at every index."""
    def add(self, *terms: Union[Term, bool]) -> None:
        """Asserts each Bool term."""
    def check(self) -> None:
        """check-sat."""
    def push(self, count: int = 1) -> None:
        """Opens `count` assertion levels."""
    def pop(self, count: int = 1) -> None:
        """Closes `count` assertion levels."""
    def reset(self) -> None:
        """Drops every assertion and declaration so far."""
    def set_logic(self, logic: str) -> None:
        """Names the SMT-LIB logic."""
    def forall(self, sorts: Union[Sort, Sequence[Sort]], body: Callable[..., _Operand], *,
               names: Optional[Sequence[str]] = None,
               patterns: Optional[Iterable[Callable[..., Union[Term, Sequence[Term]]]]] = None,
               weight: int = 0) -> Term:
        """A universally quantified Bool term."""
    def exists(self, sorts: Union[Sort, Sequence[Sort]], body: Callable[..., _Operand], *,
               names: Optional[Sequence[str]] = None,
               patterns: Optional[Iterable[Callable[..., Union[Term, Sequence[Term]]]]] = None,
               weight: int = 0) -> Term:
        """An existentially quantified Bool term."""


class Module:
    """A module of the IR: one or more solver scopes."""
    def __init__(self) -> None: ...
    def solver(self) -> Solver:
        """Adds a solver scope at the end of the module."""
    @property
    def solvers(self) -> list[Solver]:
        """The module's solver scopes in order."""
    def export_smtlib(self, inline_single_use: bool = False, *,
                      file: Union[None, _Path, BinaryIO] = None,
                      nest_let_indentation: bool = False,
                      reset_after_scope: bool = True) -> Optional[str]:
        """The SMT-LIB 2 script: returned, or written to `file`."""
    def verify(self) -> None:
        """Checks every operation; raises Error with the first problem."""
    def close(self) -> None:
        """Frees the module now."""
    @property
    def closed(self) -> bool:
        """Whether close() was called."""
    def __enter__(self) -> "Module": ...
    def __exit__(self, *args: object) -> bool: ...


def parse(text: Union[str, bytes], filename: str = "<string>",
          allow_unregistered: bool = False) -> Module:
    """Parses and verifies the textual IR."""
def import_smtlib(text: Union[str, bytes], filename: str = "<string>") -> Module:
    """Reads an SMT-LIB 2 script into a new module."""
def parse_file(path: _Path, allow_unregistered: bool = False) -> Module:
    """Reads, parses and verifies a file of textual IR."""

@overload
def And(*terms: Union[Term, bool]) -> Term: ...
@overload
def And(terms: Sequence[Union[Term, bool]], /) -> Term: ...
def And(*terms):  # type: ignore[misc]
    """Conjunction."""
@overload
def Or(*terms: Union[Term, bool]) -> Term: ...
@overload
def Or(terms: Sequence[Union[Term, bool]], /) -> Term: ...
def Or(*terms):  # type: ignore[misc]
    """Disjunction."""
def Xor(*terms: Union[Term, bool]) -> Term:
    """Exclusive or of two or more Bool terms."""
def Not(operand: Union[Term, bool]) -> Term:
    """Negation."""
def Implies(premise: Union[Term, bool], conclusion: Union[Term, bool]) -> Term:
    """Implication."""
def If(cond: Union[Term, bool], then: _Operand, otherwise: _Operand) -> Term:
    """If-then-else."""
def Distinct(*terms: _Operand) -> Term:
    """All operands differ."""
def Sum(*terms: _Operand) -> Term:
    """Sum of Int terms or bit-vectors."""
def Product(*terms: _Operand) -> Term:
    """Product of Int terms or bit-vectors."""
def Concat(*terms: Term) -> Term:
    """Bit-vectors side by side, the first in the highest bits."""
def Extract(term: Term, high: int, low: int) -> Term:
    """Bits `high` down to `low` of a bit-vector."""
def Select(array: Term, index: _Operand) -> Term:
    """The element of `array` at `index`."""
def Store(array: Term, index: _Operand, value: _Operand) -> Term:
    """`array` with `value` at `index`."""
def ConstArray(sort: Sort, value: Term) -> Term:
    """The array of `sort` holding `value` at every index."""


class BitVecValue(int):
    """A bit-vector value of a model: equal to its unsigned int."""
    width: int
    def __new__(cls, value: int, width: int) -> "BitVecValue": ...
    @property
    def signed(self) -> int:
        """The two's-complement reading of the bits."""


class UninterpretedValue:
    """An element of an uninterpreted sort, named as the solver named it."""
    name: str
    def __init__(self, name: str) -> None: ...


_Value = Union[bool, int, BitVecValue, "ArrayValue", "FunctionValue", UninterpretedValue, str]


class ArrayValue:
    """An array value: stored entries and the default elsewhere."""
    entries: dict[_Value, _Value]
    default: Optional[_Value]
    def __init__(self, entries: Iterable[tuple[_Value, _Value]], default: Optional[_Value]) -> None: ...
    def __getitem__(self, index: _Value) -> _Value: ...


class FunctionValue:
    """A function value as a table of (arguments, value) and a default."""
    entries: list[tuple[tuple[Optional[_Value], ...], _Value]]
    default: Optional[_Value]
    def __init__(self, entries: Iterable[tuple[tuple[Optional[_Value], ...], _Value]],
                 default: Optional[_Value]) -> None: ...
    def __call__(self, *args: _Value) -> _Value: ...


class CheckResult:
    """The answer of one check-sat."""
    scope: int
    location: str
    result: str
    reason: str
    solver: str
    seconds: float
    answers: list[tuple[str, str]]
    model: Optional[dict[str, _Value]]


def solve(module: Module, solver: Union[str, Sequence[str]] = "z3", model: bool = False,
          timeout: Optional[float] = None, *, cross_check: bool = False) -> list[CheckResult]:
    """Runs every solver scope of `module` against real solvers."""
