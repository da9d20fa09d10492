"""Bytes to and from the library's byte buffers."""

from __future__ import annotations

import ctypes


def byte_buffer(data: bytes, size: int = 0) -> ctypes.Array[ctypes.c_uint8] | None:
    """A buffer holding `data`, zero-padded to `size`; None for no data at all."""
    size = max(size, len(data))
    if size == 0:
        return None
    buffer = (ctypes.c_uint8 * size)()
    ctypes.memmove(buffer, data, len(data))
    return buffer


def swap_elements(data: bytes, size: int) -> bytes:
    """Reverses the byte order of every `size`-byte element of `data`."""
    return b"".join(data[i:i + size][::-1] for i in range(0, len(data), size))
