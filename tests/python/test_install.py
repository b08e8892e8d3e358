"""`cmake --install` puts a package that a fresh interpreter imports from
lib/python3/dist-packages of the prefix, without the build tree."""

import os
import subprocess
import sys

import pytest


def test_installed_package_imports_and_exports(tmp_path, examples_dir):
    build = os.environ.get("ZORV_BUILD_DIR")
    if not build:
        pytest.skip("ZORV_BUILD_DIR names no build tree to install")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)],
                   check=True, capture_output=True)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(prefix / "lib/python3/dist-packages")
    program = ("import zorv\n"
               "m = zorv.parse_file(%r)\n"
               "print(zorv.__file__)\n"
               "print(m.export_smtlib(), end='')\n") % str(examples_dir / "overflow.zorv")
    result = subprocess.run([sys.executable, "-c", program], cwd=tmp_path, env=env,
                            check=True, capture_output=True, text=True)
    location, script = result.stdout.split("\n", 1)
    assert location.startswith(str(prefix))
    assert script == (examples_dir / "overflow.smt2").read_text()
    assert (prefix / "lib/python3/dist-packages/zorv/__init__.pyi").exists()
