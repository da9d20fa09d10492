"""Slaves against simulated ECUs: connection, identification, memory, seed & key, pages,
flash programming, DAQ."""

from __future__ import annotations

import zlib

import pytest

import zorlixcp
from zorlixcp import DATA_QUEUE, RESOURCE_CAL_PAG, RESOURCE_PGM, sim

from conftest import FAST, open_channel


def zorli_xor(seed: bytes) -> bytes:
    return bytes(byte ^ 0x5A ^ i for i, byte in enumerate(seed))


@pytest.mark.parametrize("fd, max_cto", [(False, 8), (True, 64)])
def test_connect_records_the_connection(ecu, fd, max_cto):
    with open_channel(fd=fd) as channel, channel.add_slave(**ecu.addressing) as slave:
        response = slave.connect()
        assert (response[0], len(response)) == (0xFF, max_cto)
        assert (slave.max_cto, slave.max_dto) == (max_cto, max_cto)
        assert (slave.byte_order, slave.address_granularity) == ("little", 1)
        assert slave.resources & RESOURCE_PGM
        assert slave.identification() == b"ZORLI-SIMECU-1"


def test_each_ecu_answers_on_its_own_identifiers(channel):
    with sim.SimECU(3, persistent=0) as third, sim.SimECU(7, persistent=0) as seventh:
        for ecu in (seventh, third):
            with channel.add_slave(**ecu.addressing) as slave:
                slave.connect()
                assert slave.identification() == f"ZORLI-SIMECU-{ecu.ecu}".encode()


@pytest.mark.parametrize("fd", [False, True])
@pytest.mark.parametrize("length", [1, 6, 7, 8, 13, 300])
def test_write_and_read_round_trip_across_frames(ecu, fd, length):
    data = bytes((7 * i + 3) % 256 for i in range(length))
    with open_channel(fd=fd) as channel, channel.add_slave(**ecu.addressing) as slave:
        slave.connect()
        slave.write(0x20000100, data)
        assert slave.read(0x20000100, length) == data
    assert ecu.read_memory(0x20000100, length) == data


@pytest.mark.parametrize("byte_order", [sim.INTEL, sim.MOTOROLA])
@pytest.mark.parametrize("granularity", [1, 2, 4])
def test_memory_bytes_are_the_ecus_in_every_layout(channel, byte_order, granularity):
    data = bytes(range(1, 25))
    with sim.SimECU(1, persistent=0, byte_order=byte_order, granularity=granularity) as ecu:
        with channel.add_slave(**ecu.addressing) as slave:
            slave.connect()
            assert slave.address_granularity == granularity
            slave.write(0x20000100, data)
            assert ecu.read_memory(0x20000100, len(data)) == data
            assert slave.read(0x20000100, len(data)) == data


@pytest.mark.parametrize("transfer", [
    lambda slave: slave.read(0x20000100, 3),
    lambda slave: slave.write(0x20000100, b"\x01\x02\x03"),
    lambda slave: slave.download(b"\x01"),
])
def test_transfers_take_whole_elements(channel, transfer):
    with sim.SimECU(1, persistent=0, granularity=2) as ecu:
        with channel.add_slave(**ecu.addressing) as slave:
            slave.connect()
            with pytest.raises(ValueError):
                transfer(slave)


def test_short_upload_reads_one_frame(ecu, slave):
    ecu.write_memory(0x20000200, b"\x11\x22\x33\x44")
    assert slave.short_upload(4, 0x20000200) == b"\x11\x22\x33\x44"


@pytest.mark.parametrize("seed_length", [4, 6, 20])
def test_unlock_by_seed_and_key_of_any_length(channel, seed_length):
    with sim.SimECU(1, persistent=0, seed_length=seed_length) as ecu:
        with channel.add_slave(**ecu.addressing) as slave:
            slave.connect()
            seed = slave.get_seed(RESOURCE_PGM)
            assert len(seed) == seed_length
            assert not slave.unlock(zorli_xor(seed)) & RESOURCE_PGM
            assert slave.program_start()[0] == 0xFF
            assert slave.get_seed(RESOURCE_PGM) == b""


def test_an_unprotected_resource_has_no_seed(slave):
    assert slave.get_seed(RESOURCE_CAL_PAG) == b""


@pytest.mark.parametrize("key", [b"", bytes(256)])
def test_a_key_needs_1_to_255_bytes(slave, key):
    with pytest.raises(ValueError):
        slave.unlock(key)


def test_download_max_takes_exactly_a_frame(ecu, slave):
    slave.set_mta(0x20000300)
    with pytest.raises(ValueError):
        slave.download_max(b"\x01\x02")
    slave.download_max(bytes(range(1, 8)))
    assert ecu.read_memory(0x20000300, 7) == bytes(range(1, 8))


def test_synch_returns_its_err_cmd_synch(slave):
    assert slave.synch()[:2] == b"\xFE\x00"
    assert slave.dequeue() is None


def test_a_sector_programmed_frame_by_frame(ecu, slave):
    slave.unlock(zorli_xor(slave.get_seed(RESOURCE_PGM)))
    slave.program_start()
    slave.set_mta(0x08004000)
    slave.program_clear(0x4000)
    slave.set_mta(0x08004000)
    slave.program(b"\x01\x02\x03\x04")
    slave.program_max(bytes(range(10, 17)))
    slave.program(b"")  # the end of the sequence
    slave.program_reset()
    assert ecu.read_memory(0x08004000, 12) == b"\x01\x02\x03\x04" + bytes(range(10, 17)) + b"\xFF"


def test_the_working_page_is_restored_from_the_reference_page(ecu, slave):
    reference = ecu.read_memory(0x30000000, 4, page=sim.PAGE_REFERENCE)
    slave.write(0x30000000, b"\xA5" * 4)
    assert ecu.read_memory(0x30000000, 4, page=sim.PAGE_WORKING) == b"\xA5" * 4
    slave.copy_cal_page((0, 1), (0, 0))
    assert slave.read(0x30000000, 4) == reference


def test_checksum_of_a_block_is_the_crc32_of_its_bytes(slave):
    data = bytes(range(100))
    slave.write(0x20000400, data)
    slave.set_mta(0x20000400)
    response = slave.build_checksum(len(data))
    assert response[1] == 0x09  # XCP_CRC_32, the default
    assert int.from_bytes(response[4:8], "little") == zlib.crc32(data)


def test_daq_samples_a_signal_with_timestamps():
    with sim.SimECU(1, persistent=0, manual_clock=1) as ecu, open_channel() as channel:
        with channel.add_slave(**ecu.addressing, timing=FAST) as slave:
            slave.connect()
            slave.free_daq()
            slave.alloc_daq(1)
            slave.alloc_odt(0, 1)
            slave.alloc_odt_entry(0, 0, 1)
            slave.set_daq_ptr(0, 0, 0)
            slave.write_daq(0x20000008, 2)  # the ramp, +1 per ms
            slave.set_daq_list_mode(0x10, 0, event_channel=0)  # with timestamps
            slave.start_stop_daq_list(2, 0)  # select
            slave.start_stop_synch(1)  # start the selected
            ecu.advance_clock(5000)
            slave.start_stop_synch(0)
            packets = list(iter(lambda: slave.dequeue(DATA_QUEUE), None))
    assert len(packets) >= 4
    times = [int.from_bytes(packet[1:5], "little") for packet in packets]
    ramps = [int.from_bytes(packet[5:7], "little") for packet in packets]
    assert all(packet[0] == 0 for packet in packets)  # absolute ODT number 0
    assert [b - a for a, b in zip(times, times[1:])] == [1000] * (len(packets) - 1)
    assert [(b - a) % 1000 for a, b in zip(ramps, ramps[1:])] == [1] * (len(packets) - 1)


def test_the_raw_exports_are_declared():
    library = zorlixcp.load()
    assert library.XCP_Connect.argtypes[-1] is library.XCP_GetStatus.argtypes[-1]
    assert zorlixcp.load() is library
