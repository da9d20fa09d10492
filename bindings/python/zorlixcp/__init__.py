"""zorlixcp: the ZorliXCP XCP master library (XCP on CAN and CAN FD) for Python.

    from zorlixcp import Channel, sim

    with sim.SimECU(1) as ecu, Channel(0) as channel:
        with channel.add_slave(**ecu.addressing) as slave:
            slave.connect()
            print(slave.identification().decode())

Channels and slaves are context managers; commands take and return bytes
and raise XcpError on any result but XCP_ACK. The raw 64 exports, declared,
are those of `load()`.
"""

from .channel import Channel, Timing
from .constants import *  # noqa: F401,F403 (the header's constants)
from .errors import ProtocolError, XcpError
from .library import error_text, load
from .slave import Slave

__version__ = "0.2.0"

__all__ = ["Channel", "ProtocolError", "Slave", "Timing", "XcpError", "error_text", "load"]
