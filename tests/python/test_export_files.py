"""Export into paths and binary files: the same script as the string."""

import io
import os

import built_examples
import zorv


def test_path_and_binary_file_receive_the_string(tmp_path):
    module = built_examples.counter_bmc()
    expected = module.export_smtlib(inline_single_use=True)
    path = tmp_path / "bmc.smt2"
    assert module.export_smtlib(inline_single_use=True, file=path) is None
    assert path.read_text() == expected
    buffer = io.BytesIO()
    module.export_smtlib(inline_single_use=True, file=buffer)
    assert buffer.getvalue().decode() == expected
    with open(tmp_path / "raw.smt2", "wb", buffering=0) as raw:
        module.export_smtlib(True, file=raw)
    assert (tmp_path / "raw.smt2").read_text() == expected


def test_replacing_keeps_the_mode_and_follows_links(tmp_path):
    target = tmp_path / "script.smt2"
    target.write_text("old\n")
    os.chmod(target, 0o640)
    link = tmp_path / "link.smt2"
    link.symlink_to(target)
    built_examples.overflow().export_smtlib(file=str(link))
    assert link.is_symlink()
    assert target.read_text().startswith("; solver scope 0\n")
    assert os.stat(target).st_mode & 0o777 == 0o640


def test_large_script_streams_through_many_writes():
    m = zorv.Module()
    s = m.solver()
    x = s.declare("x", zorv.BitVec(32))
    older, newer = x, s.declare("y", zorv.BitVec(32))
    for _ in range(20000):
        older, newer = newer, newer + older
    s.add(newer == x)
    s.check()

    class Counting(io.BytesIO):
        writes = 0

        def write(self, data):
            Counting.writes += 1
            return super().write(data)

    sink = Counting()
    m.export_smtlib(file=sink)
    text = m.export_smtlib()
    assert sink.getvalue().decode() == text
    assert Counting.writes == -(-len(text.encode()) // (1 << 20))


def test_options_reach_the_export():
    module = built_examples.overflow()
    assert "(reset)" not in module.export_smtlib(reset_after_scope=False)
    nested = module.export_smtlib(nest_let_indentation=True)
    assert "\n             (let ((tmp_0" in nested


def large_module(name):
    m = zorv.Module()
    s = m.solver()
    x = s.declare(name, zorv.BitVec(32))
    older, newer = x, s.declare("y", zorv.BitVec(32))
    for _ in range(50000):
        older, newer = newer, newer + older
    s.add(newer == x)
    s.check()
    return m


def test_the_string_of_a_script_of_several_mib_is_the_file_decoded():
    # ASCII and not: the str is assembled from pieces of 1 MiB either way.
    for name in ("x", "caf\u00e9", "\u30ab\u30ca"):
        module = large_module(name)
        buffer = io.BytesIO()
        module.export_smtlib(file=buffer)
        assert len(buffer.getvalue()) > 2 << 20
        assert module.export_smtlib() == buffer.getvalue().decode(
            "utf-8", "surrogateescape")
