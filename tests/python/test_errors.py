"""Errors of parsing, verification and export raise zorv.Error carrying the
located diagnostic; misuse of the API raises the matching Python error."""

import pytest

import zorv

BAD_TEXTS = [
    # (text, line, column, message start)
    ("smt.solver {\n  %x = smt.bv.add(%y, %z) : bv<8>\n}", 2, 19,
     "use of undefined value '%y'"),
    ("smt.solver {\n  %a = smt.declare_fun : bv<8>\n  %b = smt.declare_fun : bv<4>\n"
     "  %s = smt.bv.add(%a, %b) : bv<8>\n}", 4, 8,
     "'smt.bv.add' op operand 1 must have the type of operand 0 (bv<8>), got bv<4>"),
    ("smt.solver {\n  smt.pop [count = 1]\n}", 2, 3, None),  # an export error
    ("smt.solver {\n  %x = smt.declare_fun : bv<0>\n}", 2, None, None),
]


@pytest.mark.parametrize("text,line,column,message", BAD_TEXTS)
def test_bad_input_raises_located_error(text, line, column, message):
    with pytest.raises(zorv.Error) as caught:
        zorv.parse(text, filename="bad.zorv").export_smtlib()
    error = caught.value
    assert error.file == "bad.zorv" and error.line == line
    if column is not None:
        assert error.column == column
        assert str(error).startswith(f"bad.zorv:{line}:{column}: error: ")
    if message is not None:
        assert error.message.startswith(message)
    # The text shows the offending source line with a caret under it.
    first, source, caret = str(error).splitlines()[:3]
    assert source == text.splitlines()[line - 1]
    assert caret.strip() == "^"
    assert not isinstance(error, TypeError)


def test_export_error_of_a_built_module_points_at_the_python_line():
    m = zorv.Module()
    s = m.solver()
    s.pop()  # the statement the export rejects
    with pytest.raises(zorv.Error, match="pop count 1 exceeds") as caught:
        m.export_smtlib()
    error = caught.value
    assert (error.file, error.column) == (__file__, 5)
    first, source, caret = str(error).splitlines()
    assert first == f"{__file__}:{error.line}:5: error: {error.message}"
    assert source == "    s.pop()  # the statement the export rejects"
    assert caret == "    ^"
    # Solving names the checks and declarations by their Python lines too.
    s2 = zorv.Module().solver()
    s2.declare("x", zorv.Int)
    s2.check()
    [check] = zorv.solve(s2.module)
    assert check.location == f"{__file__}:{error.line + 12}:5"


def test_parse_file_that_does_not_exist(tmp_path):
    with pytest.raises(zorv.Error):
        zorv.parse_file(tmp_path / "missing.zorv")


def test_parse_takes_bytes_and_rejects_other_objects():
    assert zorv.parse(b"smt.solver { ^bb0: }").export_smtlib() == \
        "; solver scope 0\n(reset)\n"
    with pytest.raises(TypeError):
        zorv.parse(42)


def test_unregistered_operations_need_the_option():
    text = "%r = test.op [tag = \"t\"] : bool"
    with pytest.raises(zorv.Error):
        zorv.parse(text)
    assert "test.op" in str(zorv.parse(text, allow_unregistered=True))


def test_failing_export_to_a_path_leaves_the_file_unchanged(tmp_path):
    target = tmp_path / "out.smt2"
    target.write_text("old contents\n")
    bad = zorv.parse("smt.solver {\n  smt.pop [count = 1]\n}")
    with pytest.raises(zorv.Error):
        bad.export_smtlib(file=target)
    assert target.read_text() == "old contents\n"
    assert [p.name for p in tmp_path.iterdir()] == ["out.smt2"]


def test_export_to_a_text_file_is_refused(tmp_path):
    with open(tmp_path / "out.smt2", "w") as text_file:
        with pytest.raises(TypeError, match="binary"):
            zorv.Module().export_smtlib(file=text_file)


def test_error_of_the_file_object_reaches_the_caller():
    class Full:
        def write(self, data):
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError, match="No space"):
        zorv.parse("smt.solver { ^bb0: }").export_smtlib(file=Full())
