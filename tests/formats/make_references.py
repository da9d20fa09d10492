#!/usr/bin/python3
"""Writes reference image files with independent tools (python3-intelhex and
srecord's srec_cat) into a folder, and layout.txt saying what each holds:

  seg FILE ADDRESS OFFSET LENGTH   bytes OFFSET.. of blob.bin at ADDRESS
  start FILE ADDRESS               the file's start address
  header FILE TEXT                 the file's S0 header text
"""
import os
import random
import subprocess
import sys

from intelhex import IntelHex

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
os.chdir(out)

blob = random.Random(20240611).randbytes(8192)
with open("blob.bin", "wb") as f:
    f.write(blob)

layout = []


def note(name, segments, start=None, header=None):
    for address, offset, length in segments:
        layout.append(f"seg {name} {address:#x} {offset} {length}")
    if start is not None:
        layout.append(f"start {name} {start:#x}")
    if header is not None:
        layout.append(f"header {name} {header}")


def with_intelhex(name, segments, start=None, byte_count=16):
    ih = IntelHex()
    for address, offset, length in segments:
        ih.frombytes(blob[offset:offset + length], offset=address)
    if start is not None:
        ih.start_addr = {"EIP": start}
    ih.write_hex_file(name, byte_count=byte_count)
    note(name, segments, start)


def with_srec_cat(name, segments, output, start=None, header=None):
    args = ["srec_cat"]
    for i, (address, offset, length) in enumerate(segments):
        part = f"{name}.part{i}.bin"
        with open(part, "wb") as f:
            f.write(blob[offset:offset + length])
        args += [part, "-binary", "-offset", hex(address)]
    args += ["-o", name] + output
    if start is not None:
        args += ["-execution-start-address", hex(start)]
    if header is not None:
        args += ["-header", header]
    subprocess.run(args, check=True)
    for i in range(len(segments)):
        os.remove(f"{name}.part{i}.bin")
    note(name, segments, start, header)


# Intel HEX: extended linear records, a run over a 64 KiB boundary, a start
# address (type 05); a small file with no address record at all.
with_intelhex("ih_linear.hex", [(0x0800FF00, 0, 600), (0x08020000, 600, 100)],
              start=0x08000123, byte_count=32)
with_intelhex("ih_small.hex", [(0x0000, 700, 200)])
# Extended segment records (type 02) over a segment boundary.
with_srec_cat("sc_segment.hex", [(0x1FF80, 900, 400)], ["-intel", "-address-length=3"])
# srec_cat's linear records run over 64 KiB boundaries inside one record.
with_srec_cat("sc_linear.hex", [(0x0800FFF0, 1300, 300), (0x08100000, 1600, 50)], ["-intel"],
              start=0x0800FFF0)
# S-records of each address size, with header, count and start address;
# the last byte of the 24-bit and of the 32-bit space.
with_srec_cat("sc.s19", [(0x1000, 1700, 500), (0x3000, 2200, 10)], ["-motorola"],
              start=0x1234, header="zxcp reference")
with_srec_cat("sc.s28", [(0xFFFF00, 2300, 256)], ["-motorola", "-address-length=3"])
with_srec_cat("sc.s37", [(0xFFFFFF00, 2600, 256), (0x08000000, 2900, 1000)],
              ["-motorola", "-address-length=4", "-Output_Block_Size=40"], start=0x08000000)

with open("layout.txt", "w") as f:
    f.write("\n".join(layout) + "\n")
