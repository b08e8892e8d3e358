"""Module.export_smtlib: the script as a string, into a binary file, or into
a file named by a path, which is replaced only when the export succeeds."""

import io
import os
import stat
import tempfile


def export_smtlib(self, inline_single_use=False, *, file=None,
                  nest_let_indentation=False, reset_after_scope=True):
    """Writes the module as an SMT-LIB 2 script.

    Without ``file``, returns the script as a str. With ``file`` a path, the
    script replaces that file when the whole export succeeds (an existing
    file stays unchanged otherwise); with ``file`` a binary file object, the
    script is written to it as it is made, and returns None.

    ``inline_single_use`` writes a value used once in place instead of
    binding it with a let; ``nest_let_indentation`` indents each let body 5
    columns further; ``reset_after_scope`` ends each solver scope with
    (reset). An export error raises zorv.Error with the located diagnostic.
    The GIL is released while the script is written.
    """
    options = (bool(inline_single_use), bool(nest_let_indentation),
               bool(reset_after_scope))
    if file is None:
        return self._export_string(*options)
    if isinstance(file, (str, bytes, os.PathLike)):
        _replace_on_success(os.fsdecode(file),
                            lambda fd: self._export_fd(fd, *options))
        return None
    if isinstance(file, io.TextIOBase):
        raise TypeError("export_smtlib(file=...) needs a binary file "
                        "(open it with 'wb') or a path")
    if not hasattr(file, "write"):
        raise TypeError("export_smtlib(file=...) needs a path or a binary "
                        f"file, got {type(file).__name__}")
    self._export_stream(file, *options)
    return None


def _process_umask():
    # Reading the mask through os.umask would change it for every thread
    # for a moment; Linux shows it in /proc.
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except OSError:
        pass
    return 0o022


def _replace_on_success(path, write):
    """Runs ``write(fd)`` on a temporary file beside ``path`` and renames it
    over ``path`` when it returns; a failure leaves ``path`` as it was. A
    path naming a device or a pipe is written directly."""
    target = os.path.realpath(path) if os.path.islink(path) else path
    try:
        info = os.stat(target)
    except FileNotFoundError:
        info = None
    if info is not None and stat.S_ISDIR(info.st_mode):
        raise IsADirectoryError(f"cannot write {path!r}: it is a directory")
    if info is not None and not stat.S_ISREG(info.st_mode):
        with open(target, "wb", buffering=0) as device:
            write(device.fileno())
        return
    folder = os.path.dirname(os.path.abspath(target))
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".zorv-export-")
    try:
        mode = (stat.S_IMODE(info.st_mode) if info is not None
                else 0o666 & ~_process_umask())
        os.fchmod(fd, mode)
        write(fd)
        os.fsync(fd)
        os.close(fd)
        fd = -1
        os.replace(temp, target)
    except BaseException:
        if fd >= 0:
            os.close(fd)
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise
