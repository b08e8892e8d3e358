import os
import pathlib
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
SOURCE = pathlib.Path(os.environ.get("ZORV_SOURCE_DIR", HERE.parent.parent))


@pytest.fixture
def examples_dir():
    return SOURCE / "examples"


@pytest.fixture
def translate_tool():
    tool = os.environ.get("ZORV_TRANSLATE")
    if not tool:
        pytest.skip("ZORV_TRANSLATE names no zorv-translate binary")
    return tool
