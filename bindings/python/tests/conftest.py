"""Fixtures: simulated ECUs on the virtual bus and channels to them.

The libraries come from $ZORLIXCP_LIBRARY and $ZORLIXCP_SIM_LIBRARY (CTest
sets both to the build's) or from wherever the package finds them.
"""

from __future__ import annotations

import itertools
import os
import sys
import tempfile
from pathlib import Path
from typing import Iterator

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

# No ECU that a developer's ZORLI_SIM would start, no state in their folder:
# set before the stand-in loads, which reads both.
os.environ.pop("ZORLI_SIM", None)
os.environ["ZORLI_SIM_STATE"] = tempfile.mkdtemp(prefix="zorlixcp-state-")

from zorlixcp import Channel, Slave, Timing, sim  # noqa: E402

sim.load()  # before the product, which then binds to the virtual bus

# Short timeouts: the error tests wait them out.
FAST = Timing(t1=100, t2=200, t3=200, t4=1000, t5=100, t6=100, t7=20)

# Every channel a CAN channel of its own, so that no test meets another's
# frames still queued.
_can_channels = itertools.count(1)


@pytest.fixture
def ecu() -> Iterator[sim.SimECU]:
    with sim.SimECU(1, persistent=0) as running:
        yield running


@pytest.fixture
def channel() -> Iterator[Channel]:
    with Channel(next(_can_channels)) as opened:
        yield opened


@pytest.fixture
def slave(ecu: sim.SimECU, channel: Channel) -> Iterator[Slave]:
    with channel.add_slave(**ecu.addressing, timing=FAST) as added:
        added.connect()
        yield added


def open_channel(**kwargs: object) -> Channel:
    return Channel(next(_can_channels), **kwargs)
