"""zorv.import_smtlib: SMT-LIB scripts read into modules, as the tool reads
them; errors located in the script."""

import subprocess

import pytest

import built_examples
import zorv


@pytest.mark.parametrize("name", sorted(built_examples.ALL))
def test_imported_script_prints_the_tools_ir_and_keeps_its_answers(
        name, examples_dir, translate_tool):
    script = examples_dir / f"{name}.smt2"
    module = zorv.import_smtlib(script.read_text(), filename=str(script))
    tool_ir = subprocess.run([translate_tool, "--import-smtlib", str(script)],
                             check=True, capture_output=True, text=True).stdout
    assert str(module) == tool_ir
    expected = (examples_dir / f"{name}.answers").read_text().split()
    assert [c.result for c in zorv.solve(module)] == expected


def test_built_module_survives_export_and_import():
    built = built_examples.counter_bmc()
    again = zorv.import_smtlib(built.export_smtlib())
    assert again.export_smtlib() == zorv.import_smtlib(again.export_smtlib()).export_smtlib()
    assert [c.result for c in zorv.solve(again)] == ["unsat", "sat"]


def test_import_errors_are_located():
    script = "(declare-const x Int)\n(assert (bvadd x x))\n"
    with pytest.raises(zorv.Error) as caught:
        zorv.import_smtlib(script.encode(), filename="q.smt2")
    error = caught.value
    assert (error.file, error.line) == ("q.smt2", 2)
    assert str(error).startswith(f"q.smt2:2:{error.column}: error: ")
