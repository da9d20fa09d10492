// Values that the tests send and expect, written out here rather than taken
// from the library's own constants, so that a wrong constant there cannot
// hide behind the same one on the test side.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace zxcp::test {

// COMM_MODE_BASIC of CONNECT responses: bit 0 the byte order, bits 1-2 the
// address granularity (AG 1 without either AG bit); combined with |.
constexpr uint8_t kIntel = 0x00;
constexpr uint8_t kMotorola = 0x01;
constexpr uint8_t kAg2 = 0x02;
constexpr uint8_t kAg4 = 0x04;

// Sub-commands of TRANSPORT_LAYER_CMD.
constexpr uint8_t kGetSlaveId = 0xFF;
constexpr uint8_t kGetDaqId = 0xFE;
constexpr uint8_t kSetDaqId = 0xFD;

// Flag bits of an identifier setting: 31 extended, 30 bit-rate switch.
constexpr uint32_t kExt = 0x80000000u;
constexpr uint32_t kBrs = 0x40000000u;

// Message type bits of the CAN interface library's frame records.
constexpr uint8_t kTypeRemote = 0x01;
constexpr uint8_t kTypeExtended = 0x02;
constexpr uint8_t kTypeFd = 0x04;
constexpr uint8_t kTypeBrs = 0x08;

// Identifier settings of the fixture's slave.
constexpr uint32_t kBroadcastId = 0x100;
constexpr uint32_t kCommandId = 0x7E0;
constexpr uint32_t kResponseId = 0x7E1;
// A DAQ identifier that tests register for a slave and send on.
constexpr uint32_t kDaqId = 0x321;

// A timeout that a passing test never waits out.
constexpr uint16_t kLongMs = 60000;
// A timeout that ends the wait for a silent slave soon.
constexpr uint16_t kShortMs = 50;

// Fill of a caller's buffer, to see which bytes a call wrote.
constexpr uint8_t kUntouched = 0xAA;

// How long the helpers wait for something that must come.
constexpr auto kPatience = std::chrono::seconds(5);

// A buffer that takes every packet: a dequeue copies at most 64 bytes, but
// MAX_CTO and MAX_DTO may be reported up to 255.
constexpr uint16_t kAnyLength = 255;
using PacketBuffer = std::array<uint8_t, kAnyLength>;

}  // namespace zxcp::test
