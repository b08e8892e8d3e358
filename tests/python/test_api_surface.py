"""The type stubs describe the package as it is, and every public name says
what it does."""

import ast
import pathlib
import types

import zorv

STUBS = pathlib.Path(zorv.__file__).with_name("__init__.pyi")


def stub_names():
    tree = ast.parse(STUBS.read_text())
    names, members = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names.add(node.target.id)
        if isinstance(node, ast.ClassDef):
            members[node.name] = {
                item.name if isinstance(item, ast.FunctionDef) else item.target.id
                for item in node.body
                if isinstance(item, (ast.FunctionDef, ast.AnnAssign))
                and not (item.name if isinstance(item, ast.FunctionDef)
                         else item.target.id).startswith("_")}
    return names, members


def test_stubs_name_exactly_the_public_api():
    names, members = stub_names()
    assert names - {"_Operand", "_Path", "_Value"} == set(zorv.__all__)
    for cls, methods in members.items():
        runtime_class = getattr(zorv, cls)
        runtime = {n for n in dir(runtime_class) if not n.startswith("_")}
        if issubclass(runtime_class, (BaseException, int)):
            # What the class inherits from a builtin is not restated.
            runtime -= set(dir(runtime_class.__mro__[-2]))
            methods = methods - {"message", "file", "line", "column", "width"}
        assert methods == runtime, cls


def test_every_public_name_has_a_docstring():
    for name in zorv.__all__:
        obj = getattr(zorv, name)
        if isinstance(obj, zorv.Sort):
            continue
        assert (obj.__doc__ or "").strip(), name
        if isinstance(obj, type) and not issubclass(obj, BaseException):
            for member in dir(obj):
                # Slot attributes are described in their class's docstring.
                if not member.startswith("_") and not isinstance(
                        getattr(obj, member), types.MemberDescriptorType):
                    assert (getattr(obj, member).__doc__ or "").strip(), f"{name}.{member}"
