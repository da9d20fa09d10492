"""The exception of every failed export."""

from __future__ import annotations

from .constants import CANLIB_FAILURE, ERROR_NAMES, TIMEOUT
from .library import error_text


class XcpError(Exception):
    """A result code other than XCP_ACK.

    `code` is the export's result code and `text` the library's text of it.
    `slave_error` is the XCP error code that the slave answered with: the
    library waits out the timeout on an error packet and queues it, so the
    binding takes it from the command queue on XCP_TIMEOUT (`packet` is the
    whole error packet). `error_name` names the XCP error: the slave's, or
    the code's own when the library returned an XCP error code itself
    (ERR_CMD_BUSY, ERR_OUT_OF_RANGE).
    """

    def __init__(self, operation: str, code: int, packet: bytes | None = None) -> None:
        self.operation = operation
        self.code = code
        self.text = error_text(code)
        self.packet = packet
        self.slave_error = packet[1] if packet is not None and len(packet) > 1 else None
        named = self.slave_error if self.slave_error is not None else code
        self.error_name = ERROR_NAMES.get(named)
        super().__init__(self._message())

    @property
    def timed_out(self) -> bool:
        return self.code == TIMEOUT

    @property
    def can_library_status(self) -> int | None:
        """The CAN library's own status when it refused (bit 31 set), else None."""
        return self.code & ~CANLIB_FAILURE if self.code & CANLIB_FAILURE else None

    def _message(self) -> str:
        message = f"{self.operation}: 0x{self.code:X} {self.text}".rstrip()
        if self.slave_error is not None:
            name = self.error_name or "unknown error"
            message += (f"; the slave answered 0x{self.slave_error:02X} {name}"
                        f" ({error_text(self.slave_error)})")
        return message


class ProtocolError(Exception):
    """A positive response whose contents contradict the protocol."""
