"""Failures become XcpError with the result code, the XCP error's name and the texts."""

from __future__ import annotations

import ctypes
import os
import time

import pytest

import zorlixcp
from zorlixcp import (CANLIB_FAILURE, ERR_OUT_OF_RANGE, INVALID_HANDLE, INVALID_PARAMETER,
                      PID_ERROR, PID_RESPONSE, TIMEOUT, XcpError, error_text, sim)


def test_a_slaves_error_packet_gives_its_name_and_text(slave):
    with pytest.raises(XcpError) as raised:
        slave.read(0x40000000, 4)  # outside the memory map
    error = raised.value
    assert (error.code, error.timed_out) == (TIMEOUT, True)
    assert (error.slave_error, error.error_name) == (0x22, "ERR_OUT_OF_RANGE")
    assert error.packet[0] == PID_ERROR
    assert error.text == error_text(TIMEOUT) != ""
    assert error.operation == "XCP_Upload"
    message = str(error)
    assert "0x600" in message and "ERR_OUT_OF_RANGE" in message
    assert error_text(0x22) in message


@pytest.mark.parametrize("command, error_name", [
    (lambda slave: slave.program_start(), "ERR_ACCESS_LOCKED"),
    (lambda slave: slave.set_cal_page(0x83, 0, 7), "ERR_PAGE_NOT_VALID"),
])
def test_refusals_by_the_slave(slave, command, error_name):
    with pytest.raises(XcpError) as raised:
        command(slave)
    assert (raised.value.code, raised.value.error_name) == (TIMEOUT, error_name)


def test_a_busy_slave_names_err_cmd_busy(ecu, slave):
    ecu.inject_fault(sim.FAULT_BUSY, 1)
    with pytest.raises(XcpError) as raised:
        slave.get_status()
    assert (raised.value.slave_error, raised.value.error_name) == (0x10, "ERR_CMD_BUSY")
    assert slave.get_status()[0] == PID_RESPONSE


def test_no_answer_is_a_timeout_without_a_name(ecu, slave):
    ecu.inject_fault(sim.FAULT_NO_RESPONSE, 1)
    with pytest.raises(XcpError) as raised:
        slave.get_status()
    error = raised.value
    assert (error.code, error.slave_error, error.error_name, error.packet) == (
        TIMEOUT, None, None, None)


@pytest.mark.parametrize("command, code, error_name", [
    # One frame cannot carry 8 bytes after the PID: refused before sending.
    (lambda slave: slave.short_upload(8, 0x20000000), ERR_OUT_OF_RANGE, "ERR_OUT_OF_RANGE"),
    # A block with a response buffer.
    (lambda slave: slave.upload(20), INVALID_PARAMETER, None),
    (lambda slave: slave.transport_layer_cmd(0xFE, bytes(7)), ERR_OUT_OF_RANGE,
     "ERR_OUT_OF_RANGE"),
])
def test_refusals_by_the_library(slave, command, code, error_name):
    started = time.monotonic()
    with pytest.raises(XcpError) as raised:
        command(slave)
    assert (raised.value.code, raised.value.error_name, raised.value.slave_error) == (
        code, error_name, None)
    assert raised.value.text == error_text(code) != ""
    assert time.monotonic() - started < 0.09  # nothing was waited for


def test_packets_met_on_the_way_to_an_error_stay_queued(ecu, slave):
    ecu.inject_fault(sim.FAULT_RESPONSE_DELAY, 150)  # T1 is 100 ms
    with pytest.raises(XcpError):
        slave.get_status()
    ecu.inject_fault(sim.FAULT_RESPONSE_DELAY, 0)
    time.sleep(0.15)  # the late answer is in the command queue now
    with pytest.raises(XcpError) as raised:
        slave.read(0x40000000, 4)
    assert raised.value.error_name == "ERR_OUT_OF_RANGE"
    late = slave.dequeue()
    assert late is not None and late[0] == PID_RESPONSE
    assert slave.dequeue() is None


def test_a_can_library_failure_carries_its_status_and_the_libraries_text(slave):
    standin = ctypes.CDLL("libZorliBasic.so", mode=os.RTLD_NOW | os.RTLD_NOLOAD)
    bus_off, write = 0x10, 6
    standin.ZbSim_FailNext(write, slave.channel.can_channel, bus_off, 1)
    with pytest.raises(XcpError) as raised:
        slave.get_status()
    error = raised.value
    assert (error.code, error.can_library_status) == (CANLIB_FAILURE | bus_off, bus_off)
    assert error.text and error.text != error_text(TIMEOUT)


def test_opening_a_can_channel_twice_is_refused(channel):
    with pytest.raises(XcpError) as raised:
        zorlixcp.Channel(channel.can_channel)
    assert raised.value.code == INVALID_HANDLE
    assert raised.value.operation == "XCP_InitializeCanChannel"


def test_codes_without_text_give_the_empty_string():
    assert error_text(0x12345) == ""
