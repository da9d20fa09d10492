"""A CAN or CAN FD channel of the library and the slaves registered on it."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Sequence

from ._exports import CanSlaveAddressing, SlaveTimingConfig
from ._native import StrPath
from .constants import ACK
from .errors import XcpError
from .library import load
from .slave import Slave


@dataclass(frozen=True)
class Timing:
    """A slave's timeouts T1 to T7 in milliseconds (the protocol's usual ones)."""

    t1: int = 1000  # every command not below, CONNECT mode 0
    t2: int = 2000  # BUILD_CHECKSUM
    t3: int = 2000  # PROGRAM_START, PROGRAM_PREPARE, PROGRAM_VERIFY
    t4: int = 10000  # PROGRAM_CLEAR
    t5: int = 1000  # PROGRAM, PROGRAM_NEXT, PROGRAM_MAX, PROGRAM_RESET
    t6: int = 1000  # CONNECT with a mode other than 0
    t7: int = 200  # stored by the library, not used

    def record(self) -> SlaveTimingConfig:
        return SlaveTimingConfig(self.t1, self.t2, self.t3, self.t4, self.t5, self.t6, self.t7)


class Channel:
    """An open channel: `with Channel(0) as channel: ...` closes it again.

    `can_channel` is the CAN library's channel number; `fd` opens it for CAN
    FD, every slave of it then exchanges CAN FD frames. `values` (classic:
    four, CAN FD: one) go unread to the CAN library.
    """

    def __init__(self, can_channel: int, *, fd: bool = False, values: Sequence[int] = (),
                 library: StrPath | None = None) -> None:
        self.library = load(library)  # the one of the process, declared
        self.can_channel = can_channel
        self.fd = fd
        export, count = ("XCP_InitializeCanChannelFD", 1) if fd else ("XCP_InitializeCanChannel", 4)
        values = tuple(values) or (0,) * count
        if len(values) != count:
            raise ValueError(f"{export} takes {count} values, not {len(values)}")
        handle = ctypes.c_uint16()
        code = getattr(self.library, export)(ctypes.byref(handle), can_channel, *values)
        if code != ACK:
            raise XcpError(export, code)
        self.handle: int | None = handle.value
        self._slaves: dict[int, Slave] = {}

    @property
    def closed(self) -> bool:
        return self.handle is None

    @property
    def frame_size(self) -> int:
        """The most data bytes a frame of the channel carries."""
        return 64 if self.fd else 8

    def add_slave(self, *, command_id: int, response_id: int, broadcast_id: int | None = None,
                  timing: Timing = Timing(), flag: int = 0) -> Slave:
        """Registers a slave; identifiers are settings (ID_EXTENDED, ID_BRS).

        `broadcast_id` (GET_SLAVE_ID, and by bit 31 the identifier format of
        every transport layer command) defaults to `command_id`. A slave
        with the same response identifier is the one registered already,
        with its own settings, and the same Slave object is returned.
        """
        handle = ctypes.c_uint32()
        addressing = CanSlaveAddressing(
            command_id if broadcast_id is None else broadcast_id, command_id, response_id, flag)
        code = self.library.XCP_AddSlaveOnCAN(self._open_handle(), addressing, timing.record(),
                                               ctypes.byref(handle))
        if code != ACK:
            raise XcpError("XCP_AddSlaveOnCAN", code)
        slave = self._slaves.get(handle.value)
        if slave is None:
            slave = self._slaves[handle.value] = Slave(self, handle.value)
        return slave

    def forget(self, slave: Slave) -> None:
        """Called by a slave that was removed (its slot may hold another by now)."""
        if self._slaves.get(slave.handle) is slave:
            del self._slaves[slave.handle]

    def close(self) -> None:
        """Closes the channel and with it every slave; closing twice is harmless."""
        if self.handle is None:
            return
        handle, self.handle = self.handle, None
        for slave in list(self._slaves.values()):
            slave.detach()
        self._slaves.clear()
        code = self.library.XCP_UninitializeChannel(handle)
        if code != ACK:
            raise XcpError("XCP_UninitializeChannel", code)

    def _open_handle(self) -> int:
        if self.handle is None:
            raise ValueError("the channel is closed")
        return self.handle

    def __enter__(self) -> Channel:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"handle 0x{self.handle:04X}"
        return f"<Channel CAN {self.can_channel}{' FD' if self.fd else ''}, {state}>"
