"""The loaded ZorliXCP library, shared by every channel of the process."""

from __future__ import annotations

import ctypes
import os
import threading

from ._exports import EXPORTS
from ._native import IS_WINDOWS, StrPath, bind, candidates, file_name, open_first
from .constants import ACK, ERROR_TEXT_SIZE

LIBRARY_VARIABLE = "ZORLIXCP_LIBRARY"
_CAN_LIBRARY = file_name("ZorliBasic")

_lock = threading.Lock()
_library: ctypes.CDLL | None = None


def load(path: StrPath | None = None) -> ctypes.CDLL:
    """The product library with all 64 exports declared, loaded on first use.

    Looked for at `path`, else at $ZORLIXCP_LIBRARY, else beside this
    package and in the lib/ (Windows: bin/) folder of an installation this
    package lies in, else by the system's search. The library binds to the
    CAN library ZorliBasic that the process holds already (the virtual bus
    once zorlixcp.sim is loaded) or else to the system's. A second call
    returns the same library; one with another explicit path is refused,
    since a process has one set of channels.
    """
    global _library
    with _lock:
        if _library is None:
            hint = (f": it needs the CAN library {_CAN_LIBRARY}; load zorlixcp.sim first to"
                    " use the virtual bus")
            _library = bind(open_first(candidates("ZorliXCP", LIBRARY_VARIABLE, path,
                                                  "bin" if IS_WINDOWS else "lib"),
                                       "ZorliXCP", hint), EXPORTS)
        elif path is not None and not _same_file(path, _library):
            raise RuntimeError(f"ZorliXCP is loaded from {_library._name} already")
        return _library


def _same_file(path: StrPath, library: ctypes.CDLL) -> bool:
    try:
        return os.path.samefile(path, library._name)
    except OSError:
        return False


def error_text(code: int) -> str:
    """The library's English text of any result code ("" if it has none)."""
    text = ctypes.create_string_buffer(ERROR_TEXT_SIZE)
    if load().XCP_GetErrorText(code, text) != ACK:
        return ""
    return text.value.decode("ascii", "replace")
