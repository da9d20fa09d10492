"""Channels and slaves as context managers, and what is left of them after."""

from __future__ import annotations

import ctypes

import pytest

import zorlixcp
from zorlixcp import INVALID_HANDLE, XcpError, sim

from conftest import open_channel


def _raw_status(handle: int) -> int:
    response = (ctypes.c_uint8 * 8)()
    return zorlixcp.load().XCP_GetStatus(handle, response, 8)


def test_leaving_a_channel_closes_it_and_its_slaves(ecu):
    with open_channel() as channel:
        slave = channel.add_slave(**ecu.addressing)
        slave.connect()
    assert channel.closed
    assert _raw_status(slave.handle) == INVALID_HANDLE
    with pytest.raises(ValueError):
        slave.get_status()
    with pytest.raises(ValueError):
        channel.add_slave(**ecu.addressing)
    # The CAN channel is free again.
    zorlixcp.Channel(channel.can_channel).close()


def test_a_channel_closes_when_the_block_raises(ecu):
    with pytest.raises(RuntimeError):
        with open_channel() as channel:
            raise RuntimeError
    assert channel.closed


def test_closing_twice_is_harmless(channel):
    channel.close()
    channel.close()
    assert channel.closed


def test_leaving_a_slave_disconnects_and_removes_it(ecu, channel):
    with channel.add_slave(**ecu.addressing) as slave:
        slave.connect()
        commands = ecu.statistics()["commands"]
    assert ecu.statistics()["commands"] == commands + 1  # the DISCONNECT
    assert not slave.connected
    assert _raw_status(slave.handle) == INVALID_HANDLE
    with pytest.raises(ValueError):
        slave.get_status()
    slave.remove()  # again: harmless


def test_a_slave_that_cannot_disconnect_is_removed_all_the_same(ecu, channel):
    with channel.add_slave(**ecu.addressing, timing=zorlixcp.Timing(t1=50)) as slave:
        slave.connect()
        ecu.inject_fault(sim.FAULT_NO_RESPONSE, 1)
    assert _raw_status(slave.handle) == INVALID_HANDLE


def test_the_same_response_identifier_is_the_same_slave(ecu, channel):
    first = channel.add_slave(**ecu.addressing)
    assert channel.add_slave(**ecu.addressing) is first


def test_a_removed_slots_new_slave_is_not_the_old_object(ecu, channel):
    first = channel.add_slave(**ecu.addressing)
    first.remove()
    second = channel.add_slave(**ecu.addressing)
    assert second is not first and second.handle == first.handle
    with pytest.raises(ValueError):
        first.get_status()
    second.connect()
    first.remove()  # again: the new slave stays
    assert channel.add_slave(**ecu.addressing) is second


def test_disconnect_forgets_the_connection(ecu):
    with open_channel(fd=True) as channel, channel.add_slave(**ecu.addressing) as slave:
        slave.connect()
        assert slave.max_cto == 64
        slave.disconnect()
        assert (slave.connected, slave.max_cto, slave.max_dto) == (False, 8, 8)


def test_eight_channels_at_most():
    opened = []
    try:
        with pytest.raises(XcpError) as raised:
            for _ in range(9):
                opened.append(open_channel())
        assert raised.value.code == zorlixcp.NO_FREE_SLOT and len(opened) == 8
    finally:
        for channel in opened:
            channel.close()


def test_queues_are_empty_then_reset(slave):
    assert slave.dequeue() is None
    assert slave.dequeue(zorlixcp.DATA_QUEUE) is None
    slave.reset_queue()
    with pytest.raises(XcpError) as raised:
        slave.reset_queue(0)
    assert raised.value.code == zorlixcp.INVALID_PARAMETER


@pytest.mark.parametrize("fd, values", [(False, (1, 2, 3)), (True, (1, 2))])
def test_a_channel_takes_the_values_of_its_kind(fd, values):
    with pytest.raises(ValueError):
        open_channel(fd=fd, values=values)
