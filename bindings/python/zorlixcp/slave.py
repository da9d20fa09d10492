"""One XCP slave on a channel: its commands take and give bytes."""

from __future__ import annotations

import collections
import ctypes
from typing import TYPE_CHECKING

from ._buffers import byte_buffer, swap_elements
from ._commands import CalibrationCommands, DaqCommands, ProgramCommands
from .constants import (ACK, BUFFER_TOO_SMALL, COMMAND_QUEUE, COMMAND_QUEUE_BIT, DATA_QUEUE,
                        DATA_QUEUE_BIT, ERR_CMD_BUSY, INVALID_HANDLE, PACKET_SIZE, PID_ERROR,
                        QUEUE_EMPTY, TIMEOUT)
from .errors import ProtocolError, XcpError

if TYPE_CHECKING:
    from .channel import Channel

_GRANULARITY = {0: 1, 1: 2, 2: 4, 3: 1}
_ERR_CMD_SYNCH = 0x00
# As many packets as the library keeps of a queue.
_QUEUE_DEPTH = 32767
# DISCONNECT leaves the slave's record as it was on these results only.
_DISCONNECT_KEEPS = (INVALID_HANDLE, BUFFER_TOO_SMALL, ERR_CMD_BUSY)


class Slave(CalibrationCommands, DaqCommands, ProgramCommands):
    """A registered slave; `with channel.add_slave(...) as slave:` removes it
    again (after a DISCONNECT if it is connected).

    Every command waits for the slave's positive response and returns it
    from its PID 0xFF on, MAX_CTO bytes; failures raise XcpError. The
    connection's parameters (byte order, address granularity, MAX_CTO,
    MAX_DTO, resources) are those of the last CONNECT, as the library
    records them.
    """

    def __init__(self, channel: Channel, handle: int) -> None:
        self.channel = channel
        self.handle = handle
        self._removed = False
        # Packets taken from the command queue while looking for an error
        # packet; dequeue() hands them out first, so none is lost.
        self._backlog: collections.deque[bytes] = collections.deque(maxlen=_QUEUE_DEPTH)
        self._forget_connection()

    def _forget_connection(self) -> None:
        self.connected = False
        self.byte_order = "little"
        self.address_granularity = 1
        self.max_cto = 8
        self.max_dto = 8
        self.resources = 0
        self.max_cto_pgm = 8

    # ---- the library's calls ------------------------------------------------

    def _handle(self) -> int:
        if self._removed or self.channel.closed:
            raise ValueError("the slave is removed")
        return self.handle

    def _transact(self, export: str, *args: object) -> bytes:
        """Runs a command export with a full response buffer."""
        response = (ctypes.c_uint8 * PACKET_SIZE)()
        code = getattr(self.channel.library, export)(self._handle(), *args, response,
                                                      PACKET_SIZE)
        self._check(export, code)
        return bytes(response)

    def _command(self, export: str, *args: object) -> bytes:
        return self._transact(export, *args)[:self.max_cto]

    def _check(self, export: str, code: int) -> None:
        if code != ACK:
            raise XcpError(export, code, self._take_error_packet() if code == TIMEOUT else None)

    def _take_error_packet(self) -> bytes | None:
        """The newest error packet that arrived during the command, if any."""
        arrived = []
        while (packet := self._dequeue_from_library(COMMAND_QUEUE)) is not None:
            arrived.append(packet)
        errors = [i for i, packet in enumerate(arrived) if packet[0] == PID_ERROR]
        error = arrived.pop(errors[-1]) if errors else None
        self._backlog.extend(arrived)
        return error

    # ---- lifetime -------------------------------------------------------------

    def remove(self) -> None:
        """Unregisters the slave without telling it; its queued packets are lost."""
        if self._removed or self.channel.closed:
            self.detach()
            return
        code = self.channel.library.XCP_RemoveSlave(self.handle)
        self.detach()
        self._check("XCP_RemoveSlave", code)

    def detach(self) -> None:
        """Marks the slave as gone (its channel closed or it was removed)."""
        self._removed = True
        self.channel.forget(self)

    def __enter__(self) -> Slave:
        return self

    def __exit__(self, *exc_info: object) -> None:
        try:
            if self.connected and not self._removed and not self.channel.closed:
                self.disconnect()
        except XcpError:
            pass  # the slave is left all the same
        finally:
            self.remove()

    def __repr__(self) -> str:
        return f"<Slave 0x{self.handle:06X}{' connected' if self.connected else ''}>"

    # ---- connection and status --------------------------------------------

    def connect(self, mode: int = 0) -> bytes:
        """CONNECT; records the connection's parameters from the response."""
        response = self._transact("XCP_Connect", mode)
        frame = self.channel.frame_size
        basic = response[2]
        self.byte_order = "big" if basic & 1 else "little"
        self.address_granularity = _GRANULARITY[(basic >> 1) & 3]
        self.max_cto = _fit(response[3], frame)
        self.max_dto = _fit(response[5] if basic & 1 else response[4], frame)
        self.resources = response[1]
        self.connected = True
        return response[:self.max_cto]

    def disconnect(self) -> bytes:
        response = (ctypes.c_uint8 * PACKET_SIZE)()
        code = self.channel.library.XCP_Disconnect(self._handle(), response, PACKET_SIZE)
        if code not in _DISCONNECT_KEEPS:
            self._forget_connection()
        self._check("XCP_Disconnect", code)
        return bytes(response[:self.max_cto])

    def get_status(self) -> bytes:
        return self._command("XCP_GetStatus")

    def synch(self) -> bytes:
        """SYNCH, whose regular answer is the error packet ERR_CMD_SYNCH: that
        packet is returned (after the timeout, which the library waits out)."""
        try:
            return self._command("XCP_Synchronize")
        except XcpError as error:
            if error.slave_error != _ERR_CMD_SYNCH:
                raise
            return error.packet

    def get_comm_mode_info(self) -> bytes:
        return self._command("XCP_GetCommunicationMode")

    def get_id(self, id_type: int) -> bytes:
        return self._command("XCP_GetIdentification", id_type)

    def identification(self, id_type: int = 1) -> bytes:
        """GET_ID and the identification it announces (uploaded, or from the
        response itself when the slave sends it there)."""
        response = self.get_id(id_type)
        length = int.from_bytes(response[4:8], self.byte_order)
        if response[1] & 0x01:
            return response[8:8 + length]
        return self._upload_bytes(length)

    def set_request(self, mode: int, session_id: int) -> bytes:
        return self._command("XCP_SetRequest", mode, session_id)

    def get_seed(self, resource: int) -> bytes:
        """The whole seed of `resource`, in as many GET_SEED commands as it takes
        (empty: the resource is not protected)."""
        room = self.max_cto - 2
        response = self._command("XCP_GetSeed", 0, resource)
        total = response[1]
        seed = response[2:2 + min(total, room)]
        while len(seed) < total:
            response = self._command("XCP_GetSeed", 1, resource)
            remaining = response[1]
            if not 0 < remaining <= total - len(seed):
                raise ProtocolError(f"GET_SEED announced {remaining} more bytes after"
                                    f" {len(seed)} of {total}")
            seed += response[2:2 + min(remaining, room)]
        return seed

    def unlock(self, key: bytes) -> int:
        """Sends the key in as many UNLOCK commands as it takes; returns the
        slave's protection status after it."""
        if not 1 <= len(key) <= 255:
            raise ValueError("a key has 1 to 255 bytes")
        room = self.max_cto - 2
        for offset in range(0, len(key), room):
            rest = key[offset:]
            response = self._command("XCP_Unlock", len(rest), byte_buffer(rest))
        return response[1]

    # ---- memory ----------------------------------------------------------------

    def set_mta(self, address: int, extension: int = 0) -> bytes:
        return self._command("XCP_SetMemoryTransferAddress", extension, address)

    def upload(self, n: int) -> bytes:
        """UPLOAD of n elements in one frame: the data, as the slave sent them."""
        granularity = self.address_granularity
        return self._command("XCP_Upload", n)[granularity:granularity * (n + 1)]

    def short_upload(self, n: int, address: int, extension: int = 0) -> bytes:
        granularity = self.address_granularity
        response = self._command("XCP_ShortUpload", n, extension, address)
        return response[granularity:granularity * (n + 1)]

    def download(self, data: bytes) -> bytes:
        """DOWNLOAD of whole elements in one frame, as they stand in memory."""
        return self._data_command("XCP_Download", data)

    def download_max(self, data: bytes) -> bytes:
        """DOWNLOAD_MAX: exactly the elements that fill a frame."""
        return self._data_command("XCP_DownloadMax", data)

    def modify_bits(self, shift: int, and_mask: int, xor_mask: int) -> bytes:
        return self._command("XCP_ModifyBits", shift, and_mask, xor_mask)

    def build_checksum(self, block_size: int) -> bytes:
        return self._command("XCP_BuildChecksum", block_size)

    def read(self, address: int, length: int, extension: int = 0) -> bytes:
        """`length` bytes of memory from `address`, frame by frame."""
        self._elements(bytes(length))
        self.set_mta(address, extension)
        return self._upload_bytes(length)

    def write(self, address: int, data: bytes, extension: int = 0) -> None:
        """Writes `data` to memory from `address`, frame by frame."""
        self._elements(data)
        self.set_mta(address, extension)
        granularity = self.address_granularity
        room = self.max_cto - (4 if granularity == 4 else 2)
        chunk = room // granularity * granularity
        if chunk <= 0:
            raise ValueError(f"MAX_CTO {self.max_cto} leaves no room for data")
        for offset in range(0, len(data), chunk):
            self.download(data[offset:offset + chunk])

    def _upload_bytes(self, length: int) -> bytes:
        granularity = self.address_granularity
        per_frame = min((self.max_cto - granularity) // granularity, 255)
        if per_frame <= 0:
            raise ValueError(f"MAX_CTO {self.max_cto} leaves no room for data")
        elements = -(-length // granularity)
        data = b""
        while elements > 0:
            n = min(elements, per_frame)
            data += self.upload(n)
            elements -= n
        return data[:length]

    def _elements(self, data: bytes) -> int:
        if len(data) % self.address_granularity:
            raise ValueError(f"{len(data)} bytes are no whole elements of "
                             f"{self.address_granularity} bytes")
        return len(data) // self.address_granularity

    def _data_command(self, export: str, data: bytes) -> bytes:
        """A data command with `data` as it stands in memory: the library takes
        elements in little-endian order and sends them in the slave's."""
        granularity = self.address_granularity
        elements = self._elements(data)
        if self.byte_order == "big" and granularity > 1:
            data = swap_elements(data, granularity)
        if export.endswith("Max"):
            # The library reads a whole frame's elements, whatever is given.
            packet = self.max_cto_pgm if export == "XCP_ProgramMax" else self.max_cto
            fill = (packet - granularity) // granularity * granularity
            if len(data) != fill:
                raise ValueError(f"{export[4:]} takes exactly {fill} bytes, not {len(data)}")
            return self._command(export, byte_buffer(data, PACKET_SIZE))
        return self._command(export, elements, byte_buffer(data), len(data))

    # ---- transport layer and user commands ---------------------------------

    def transport_layer_cmd(self, sub_command: int, parameters: bytes = b"") -> bytes:
        return self._command("XCP_TransportLayerCommand", sub_command, byte_buffer(parameters),
                             len(parameters))

    def user_cmd(self, sub_command: int, parameters: bytes = b"") -> bytes:
        return self._command("XCP_UserCommand", sub_command, byte_buffer(parameters),
                             len(parameters))

    # ---- queues ------------------------------------------------------------

    def dequeue(self, queue: int = COMMAND_QUEUE) -> bytes | None:
        """The oldest packet of the command or data queue, None when it is empty."""
        if queue == COMMAND_QUEUE and self._backlog:
            return self._backlog.popleft()
        return self._dequeue_from_library(queue)

    def reset_queue(self, queues: int = COMMAND_QUEUE_BIT | DATA_QUEUE_BIT) -> None:
        if queues & COMMAND_QUEUE_BIT:
            self._backlog.clear()
        self._check("XCP_ResetQueue", self.channel.library.XCP_ResetQueue(self._handle(), queues))

    def _dequeue_from_library(self, queue: int) -> bytes | None:
        packet = (ctypes.c_uint8 * PACKET_SIZE)()
        code = self.channel.library.XCP_DequeuePacket(self._handle(), queue, packet, PACKET_SIZE)
        if code == QUEUE_EMPTY:
            return None
        self._check("XCP_DequeuePacket", code)
        return bytes(packet[:self.max_dto if queue == DATA_QUEUE else self.max_cto])


def _fit(value: int, frame: int) -> int:
    """MAX_CTO or MAX_DTO as the library records it: 0 or too large is the frame."""
    return frame if value == 0 or value > frame else value
