"""Commands from several threads: the library's waits let other threads run."""

from __future__ import annotations

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from zorlixcp import ERR_CMD_BUSY, Timing, XcpError, sim

SLOW = Timing(t1=1000)


def test_slaves_answer_in_parallel(channel):
    with sim.SimECU(1, persistent=0) as first, sim.SimECU(2, persistent=0) as second:
        slaves = []
        for ecu in (first, second):
            ecu.inject_fault(sim.FAULT_RESPONSE_DELAY, 300)
            slaves.append(channel.add_slave(**ecu.addressing, timing=SLOW))
        started = time.monotonic()
        with ThreadPoolExecutor(2) as pool:
            responses = list(pool.map(lambda slave: slave.connect(), slaves))
        assert [response[0] for response in responses] == [0xFF, 0xFF]
        assert time.monotonic() - started < 0.55  # not one after the other


def test_a_second_command_to_a_waiting_slave_is_busy(ecu, channel):
    slave = channel.add_slave(**ecu.addressing, timing=SLOW)
    slave.connect()
    ecu.inject_fault(sim.FAULT_RESPONSE_DELAY, 200)
    waiting = threading.Thread(target=slave.get_status)
    waiting.start()
    time.sleep(0.05)
    with pytest.raises(XcpError) as raised:
        slave.get_status()
    waiting.join()
    error = raised.value
    assert (error.code, error.error_name, error.slave_error) == (ERR_CMD_BUSY, "ERR_CMD_BUSY",
                                                                 None)
