// Test helpers: single records with correct checksums, to build files and
// then spoil exactly one thing in them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zxcp::formats::test {

using Bytes = std::vector<uint8_t>;

inline std::string Hex(const Bytes& bytes) {
  std::string text;
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

// ":LLAAAATT<data>CC" with the right checksum, unless `checksum` is given.
inline std::string IntelRecord(uint8_t type, uint16_t offset, const Bytes& data,
                               int checksum = -1) {
  Bytes bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
              static_cast<uint8_t>(offset), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t byte : bytes) sum = static_cast<uint8_t>(sum + byte);
  bytes.push_back(checksum < 0 ? static_cast<uint8_t>(0x100 - sum)
                               : static_cast<uint8_t>(checksum));
  return ":" + Hex(bytes);
}

inline const std::string kIntelEnd = ":00000001FF";

// "S<type><count><address><data><checksum>" with `addressBytes` address bytes.
inline std::string SRecordLine(int type, int addressBytes, uint32_t address, const Bytes& data,
                               int checksum = -1) {
  Bytes bytes{static_cast<uint8_t>(addressBytes + data.size() + 1)};
  for (int i = addressBytes - 1; i >= 0; --i)
    bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t byte : bytes) sum = static_cast<uint8_t>(sum + byte);
  bytes.push_back(checksum < 0 ? static_cast<uint8_t>(~sum) : static_cast<uint8_t>(checksum));
  return "S" + std::to_string(type) + Hex(bytes);
}

inline std::string Lines(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

}  // namespace zxcp::formats::test
