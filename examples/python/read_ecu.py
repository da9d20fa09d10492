#!/usr/bin/env python3
"""Starts a simulated ECU, connects to it over the virtual CAN bus and prints
what it tells about itself and a few bytes of its memory."""

import zorlixcp
from zorlixcp import sim


def main() -> None:
    # The simulator loads the virtual bus, to which the library then binds.
    with sim.SimECU(1, persistent=0) as ecu, zorlixcp.Channel(0) as channel:
        with channel.add_slave(**ecu.addressing) as slave:
            slave.connect()
            print("identification  ", slave.identification().decode("ascii"))
            print("MAX_CTO/MAX_DTO ", slave.max_cto, "/", slave.max_dto)
            print("byte order      ", slave.byte_order)
            counter = slave.read(0x20000000, 4)
            print("counter         ", int.from_bytes(counter, slave.byte_order))
            print("flash 0x08000000", slave.read(0x08000000, 16).hex(" "))
            try:
                slave.program_start()  # PGM is locked until UNLOCK
            except zorlixcp.XcpError as error:
                print("PROGRAM_START   ", error.error_name)


if __name__ == "__main__":
    main()
