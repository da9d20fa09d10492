// Values of CAN frames and XCP packets as the fuzzer builds them, written
// out here rather than taken from the library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zxcp::fuzz {

// Message type bits of the CAN library's frame records.
constexpr uint8_t kTypeRemote = 0x01;
constexpr uint8_t kTypeExtended = 0x02;
constexpr uint8_t kTypeFd = 0x04;
constexpr uint8_t kTypeBitRateSwitch = 0x08;

// Identifier bits of a frame record, and the flags of an identifier setting.
constexpr uint32_t kIdBits = 0x1FFFFFFFu;

// Data bytes of each CAN FD length code; a classic frame carries 0 to 8.
constexpr std::array<uint8_t, 16> kFdLengths{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
constexpr uint8_t kClassicBytes = 8;

// Packet identifiers of what a slave sends.
constexpr uint8_t kPidResponse = 0xFF;
constexpr uint8_t kPidError = 0xFE;
constexpr uint8_t kPidEvent = 0xFD;
constexpr uint8_t kPidService = 0xFC;

}  // namespace zxcp::fuzz
