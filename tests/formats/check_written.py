#!/usr/bin/python3
"""Reads back, with independent tools, the files that formats_tests wrote
into FOLDER/written, and compares them with what layout.txt says the
reference files held. A written file is named CASE.VARIANT.EXT after the
reference file CASE it copies, e.g. sc.s19.linear.hex."""
import os
import subprocess
import sys

from intelhex import IntelHex

os.chdir(sys.argv[1])
blob = open("blob.bin", "rb").read()
expected = {}
starts = {}
headers = {}
for line in open("layout.txt"):
    kind, name, rest = line.rstrip("\n").split(" ", 2)
    if kind == "seg":
        address, offset, length = rest.split()
        image = expected.setdefault(name, {})
        address, offset = int(address, 16), int(offset)
        for i in range(int(length)):
            image[address + i] = blob[offset + i]
    elif kind == "start":
        starts[name] = int(rest, 16)
    elif kind == "header":
        headers[name] = rest

failures = []
checked = 0
written = sorted(os.listdir("written"))
for file in written:
    path = os.path.join("written", file)
    case = next((name for name in expected if file.startswith(name + ".")), None)
    if case is None:
        failures.append(f"{file}: no reference case")
        continue
    if file.endswith(".hex"):
        ih = IntelHex(path)
    else:
        converted = path + ".check.hex"
        subprocess.run(["srec_cat", path, "-motorola", "-o", converted, "-intel"], check=True)
        ih = IntelHex(converted)
        os.remove(converted)
        if case in headers:
            info = subprocess.run(["srec_info", path, "-motorola"], check=True,
                                  capture_output=True, text=True).stdout
            if headers[case] not in info:
                failures.append(f"{file}: header {headers[case]!r} missing: {info}")
    data = ih.todict()
    start = data.pop("start_addr", None)
    if data != expected[case]:
        failures.append(f"{file}: data differ from {case}")
    want = starts.get(case)
    if want is not None and (start is None or start.get("EIP") != want):
        failures.append(f"{file}: start address {start} instead of {want:#x}")
    checked += 1

for failure in failures:
    print(failure)
if checked == 0:
    failures.append("no written files")
print(f"{max(checked - len(failures), 0)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
