"""The shipped examples, built through the Python builder and parsed from
their .zorv files, give the shipped scripts byte for byte."""

import subprocess

import pytest

import built_examples
import zorv


@pytest.mark.parametrize("name", sorted(built_examples.ALL))
def test_built_example_matches_script(name, examples_dir):
    module = built_examples.ALL[name]()
    assert module.export_smtlib() == (examples_dir / f"{name}.smt2").read_text()


@pytest.mark.parametrize("name", sorted(built_examples.ALL))
def test_built_example_prints_ir_that_parses_to_the_same_script(name):
    module = built_examples.ALL[name]()
    reparsed = zorv.parse(str(module))
    assert reparsed.export_smtlib() == module.export_smtlib()
    assert reparsed.export_smtlib(inline_single_use=True) == \
        module.export_smtlib(inline_single_use=True)


def test_every_example_is_built(examples_dir):
    shipped = {path.stem for path in examples_dir.glob("*.zorv")}
    assert shipped == set(built_examples.ALL)


@pytest.mark.parametrize("name", sorted(built_examples.ALL))
def test_parsed_example_matches_the_tool(name, examples_dir, translate_tool):
    source = examples_dir / f"{name}.zorv"
    module = zorv.parse_file(source)
    assert module.export_smtlib() == (examples_dir / f"{name}.smt2").read_text()
    inlined = subprocess.run(
        [translate_tool, "--export-smtlib",
         "--smtlibexport-inline-single-use-values", str(source)],
        check=True, capture_output=True, text=True).stdout
    assert module.export_smtlib(inline_single_use=True) == inlined
