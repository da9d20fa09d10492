// The stored non-volatile memory of one ECU: flash and the reference page
// in one file, with a header that names its layout and a CRC over the
// contents, so that a truncated or damaged file is recognised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory.h"

namespace zsim {

// The file of ECU `ecu` on `bus`, named from the numbers alone.
std::string StateFileName(uint32_t bus, uint32_t ecu);

std::vector<uint8_t> EncodeNvm(const Memory& memory);
// False (nothing changed) unless `file` is a whole, undamaged image of this
// memory's layout.
bool DecodeNvm(const std::vector<uint8_t>& file, Memory* memory);

}  // namespace zsim
