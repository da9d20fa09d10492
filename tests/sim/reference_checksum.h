// CRCs computed bit by bit from their parameters, independent of the
// simulator's tables, for the tests' expected values.
#pragma once

#include <cstdint>
#include <vector>

namespace zsim::test {

inline uint32_t Reflect(uint32_t value, int bits) {
  uint32_t reflected = 0;
  for (int i = 0; i < bits; ++i) {
    if ((value >> i) & 1) reflected |= 1u << (bits - 1 - i);
  }
  return reflected;
}

inline uint32_t Crc(const std::vector<uint8_t>& data, int width, uint32_t poly, uint32_t init,
                    bool reflect, uint32_t xorOut) {
  const uint32_t top = 1u << (width - 1);
  const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  uint32_t crc = init;
  for (const uint8_t byte : data) {
    crc ^= (reflect ? Reflect(byte, 8) : byte) << (width - 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & top) != 0 ? ((crc << 1) ^ poly) & mask : (crc << 1) & mask;
    }
  }
  if (reflect) crc = Reflect(crc, width);
  return (crc ^ xorOut) & mask;
}

inline uint32_t Crc32(const std::vector<uint8_t>& data) {
  return Crc(data, 32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF);
}

}  // namespace zsim::test
