"""zorv.solve, its check results and the values of models."""


def solve(module, solver="z3", model=False, timeout=None, *, cross_check=False):
    """Runs every solver scope of `module` against real solvers and returns
    the list of CheckResult, one per check-sat in the order they ran.

    `solver` is 'z3', 'cvc5' or 'boolector', or a list of them run as a
    portfolio (the first definite answer wins). With `model`, every sat
    answer comes with the values of the scope's declarations. `timeout`
    limits each check in seconds (an exhausted check answers 'unknown' with
    reason 'timeout'). With `cross_check`, every solver answers each check
    and differing definite answers raise zorv.Error. Errors (a module that
    does not verify, a solver that is missing, crashes or rejects the
    script) raise zorv.Error with the located diagnostic. The GIL is
    released while the solvers run; Ctrl-C stops them.
    """
    solvers = [solver] if isinstance(solver, str) else list(solver)
    return module._solve(solvers, bool(model),
                         None if timeout is None else float(timeout),
                         bool(cross_check))


class BitVecValue(int):
    """A bit-vector value: equal to its unsigned int, and knows its width."""

    def __new__(cls, value, width):
        self = super().__new__(cls, value)
        self.width = width
        return self

    def __getnewargs__(self):
        # Pickled with its width: models travel between processes in batches.
        return (int(self), self.width)

    @property
    def signed(self):
        """The two's-complement reading of the bits."""
        return self - (1 << self.width) if self >> (self.width - 1) else int(self)

    def __repr__(self):
        return f"BitVecValue({int(self)}, width={self.width})"


class UninterpretedValue:
    """An element of an uninterpreted sort, named as the solver named it; two
    elements of one model are equal exactly when their names are."""

    __slots__ = ("name",)

    def __init__(self, name):
        self.name = name

    def __eq__(self, other):
        return isinstance(other, UninterpretedValue) and other.name == self.name

    def __hash__(self):
        return hash(("UninterpretedValue", self.name))

    def __repr__(self):
        return f"UninterpretedValue({self.name!r})"


class ArrayValue:
    """An array: ``entries`` maps stored indices to values, ``default`` is the
    value everywhere else (None when the solver gave none). ``a[i]`` reads
    it."""

    __slots__ = ("entries", "default")

    def __init__(self, entries, default):
        self.entries = dict(entries)
        self.default = default

    def __getitem__(self, index):
        if index in self.entries:
            return self.entries[index]
        if self.default is None:
            raise KeyError(index)
        return self.default

    def __eq__(self, other):
        return (isinstance(other, ArrayValue) and other.default == self.default
                and other.entries == self.entries)

    def __hash__(self):
        return hash((self.default, tuple(sorted(map(hash, self.entries.items())))))

    def __repr__(self):
        return f"ArrayValue({self.entries!r}, default={self.default!r})"


class FunctionValue:
    """A function as a table: ``entries`` is a list of (arguments, value),
    where an argument None matches any; ``default`` is the value where no
    entry matches. ``f(*args)`` evaluates it."""

    __slots__ = ("entries", "default")

    def __init__(self, entries, default):
        self.entries = list(entries)
        self.default = default

    def __call__(self, *args):
        for params, value in self.entries:
            if len(params) == len(args) and all(
                    p is None or p == a for p, a in zip(params, args)):
                return value
        if self.default is None:
            raise KeyError(args)
        return self.default

    def __eq__(self, other):
        return (isinstance(other, FunctionValue) and other.default == self.default
                and other.entries == self.entries)

    __hash__ = None

    def __repr__(self):
        return f"FunctionValue({self.entries!r}, default={self.default!r})"


class CheckResult:
    """The answer of one check-sat of zorv.solve.

    ``result`` is 'sat', 'unsat' or 'unknown' (``reason`` says why), ``scope``
    the solver scope's number, ``solver`` the solver whose answer counts,
    ``location`` the check's place ('file:line:col'; for built IR the Python
    line that made the check, '?' when there is none),
    ``seconds`` the time it took, ``answers`` every solver's answer, and
    ``model`` (with model=True, after sat) a dict from declaration name to
    value: bool, int, BitVecValue, ArrayValue, FunctionValue,
    UninterpretedValue, or the solver's own term as a str where it has no
    finite form. A name that several declarations share is followed by
    '@' and the declaration's location, or by '#' and its number among them
    where the location does not tell them apart.
    """

    __slots__ = ("scope", "location", "result", "reason", "solver", "seconds",
                 "answers", "model")

    def __init__(self, scope, location, result, reason, solver, seconds,
                 answers, model):
        self.scope = scope
        self.location = location
        self.result = result
        self.reason = reason
        self.solver = solver
        self.seconds = seconds
        self.answers = answers
        self.model = model

    def __repr__(self):
        return (f"CheckResult(scope={self.scope}, result={self.result!r}, "
                f"solver={self.solver!r}, model={self.model!r})")


def model_dict(entries):
    """The model's dict from (name, location, value) triples, with the names
    made unique as CheckResult says."""
    uses, located = {}, {}
    for name, location, _ in entries:
        uses[name] = uses.get(name, 0) + 1
        located[(name, location)] = located.get((name, location), 0) + 1
    model, seen = {}, {}
    for name, location, value in entries:
        key = name
        if uses[name] > 1 or not name:
            if location != "?" and located[(name, location)] == 1:
                key = f"{name}@{location}"
            else:
                key = f"{name}#{seen.get(name, 0)}"
                seen[name] = seen.get(name, 0) + 1
        model[key] = value
    return model
