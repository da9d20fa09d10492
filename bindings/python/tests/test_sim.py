"""The simulator's interface: ECUs, options, memory, clock, faults and state."""

from __future__ import annotations

import json

import pytest

from zorlixcp import sim


def test_wrong_options_raise_with_the_simulators_text():
    with pytest.raises(sim.SimError) as raised:
        sim.SimECU(8)
    assert raised.value.status == sim.INVALID_ARGUMENT and raised.value.text
    with pytest.raises(TypeError):
        sim.SimECU(1, colour=1)
    with pytest.raises(sim.SimError) as raised:
        sim.SimECU(1, granularity=3)
    assert raised.value.status == sim.INVALID_ARGUMENT


def test_an_ecu_runs_once_per_bus(ecu):
    with pytest.raises(sim.SimError) as raised:
        sim.SimECU(1)
    assert raised.value.status == sim.IN_USE
    with sim.SimECU(1, bus=1, persistent=0) as other:
        assert other.bus == 1


def test_leaving_an_ecu_stops_it():
    with sim.SimECU(2, persistent=0) as ecu:
        pass
    with pytest.raises(ValueError):
        ecu.clock
    ecu.stop()  # again: harmless
    sim.SimECU(2, persistent=0).stop()  # the number is free again


@pytest.mark.parametrize("address, length", [(0x2000FFFE, 4), (0x40000000, 1)])
def test_host_access_outside_the_map_is_refused(ecu, address, length):
    with pytest.raises(sim.SimError) as raised:
        ecu.read_memory(address, length)
    assert raised.value.status == sim.OUT_OF_RANGE


def test_pages_of_the_calibration_segment(ecu):
    ecu.write_memory(0x30000000, b"\xAA", page=sim.PAGE_WORKING)
    assert ecu.read_memory(0x30000000, 1, page=sim.PAGE_WORKING) == b"\xAA"
    assert ecu.read_memory(0x30000000, 1, page=sim.PAGE_REFERENCE) != b"\xAA"


def test_the_manual_clock_moves_by_hand_only():
    with sim.SimECU(1, persistent=0, manual_clock=1) as ecu:
        before = ecu.clock
        ecu.advance_clock(2500)
        assert ecu.clock - before == 2500
        counter = int.from_bytes(ecu.read_memory(0x20000000, 4), "little")
        assert counter == (before + 2500) // 1000


def test_statistics_count_commands(ecu, slave):
    slave.get_status()
    statistics = ecu.statistics()
    assert statistics["commands"] >= 2 and statistics["responses"] >= 2
    assert set(statistics) >= {"dropped_responses", "state_file_damaged"}


def test_a_json_configuration_starts_all_its_ecus(channel):
    ecus = sim.start_json(json.dumps({"ecus": [
        {"ecu": 4, "persistent": False}, {"ecu": 5, "byteOrder": "motorola",
                                          "persistent": False}]}))
    try:
        assert [ecu.ecu for ecu in ecus] == [4, 5]
        with channel.add_slave(**ecus[1].addressing) as slave:
            slave.connect()
            assert slave.byte_order == "big"
            assert slave.identification() == b"ZORLI-SIMECU-5"
    finally:
        for ecu in ecus:
            ecu.stop()


def test_a_configuration_that_does_not_parse_starts_nothing():
    with pytest.raises(sim.SimError) as raised:
        sim.start_json('{"ecus": [{"ecu": 9}]}')
    assert raised.value.status in (sim.CONFIG_ERROR, sim.INVALID_ARGUMENT)


def test_flash_persists_until_its_state_is_erased():
    with sim.SimECU(6) as ecu:
        ecu.write_memory(0x08000000, b"\x12\x34")
    with sim.SimECU(6) as ecu:
        assert ecu.read_memory(0x08000000, 2) == b"\x12\x34"
    sim.erase_state(0, 6)
    with sim.SimECU(6) as ecu:
        assert ecu.read_memory(0x08000000, 2) == b"\xFF\xFF"
    sim.erase_state(0, 6)
