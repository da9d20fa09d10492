// The CAN interface library "ZorliBasic" as this system uses it: nine
// functions and two frame records. The library is closed; these declarations
// are the project's own. On Windows the functions are imported from
// ZorliBasic.dll by ordinal (transport/ZorliBasic.def); on Linux they are
// linked by name from libZorliBasic.so.
//
// Thread safety: the library must accept writes from application threads
// while the poll timer thread reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define ZORLI_CANLIB_CALL __stdcall
#else
#define ZORLI_CANLIB_CALL
#endif

extern "C" {

// Classic CAN frame record.
struct CanFrame {
  uint32_t id;  // 11 or 29 bits, no flag bits
  uint8_t messageType;
  uint8_t length;  // 0 to 8 data bytes
  std::array<uint8_t, 8> data;
  std::array<uint8_t, 2> reserved;  // never read or written
};

// CAN FD frame record.
struct CanFdFrame {
  uint32_t id;
  uint8_t messageType;
  uint8_t lengthCode;  // CAN FD length code 0 to 15, not a byte count
  std::array<uint8_t, 64> data;
  std::array<uint8_t, 2> reserved;
};

uint32_t ZORLI_CANLIB_CALL CanLibInitialize(uint32_t channel, uint32_t v1, uint32_t v2, uint32_t v3,
                                            uint32_t v4);
uint32_t ZORLI_CANLIB_CALL CanLibUninitialize(uint32_t channel);
uint32_t ZORLI_CANLIB_CALL CanLibRead(uint32_t channel, CanFrame* frame, void* timestamp);
uint32_t ZORLI_CANLIB_CALL CanLibWrite(uint32_t channel, CanFrame* frame);
uint32_t ZORLI_CANLIB_CALL CanLibGetValue(uint32_t channel, uint32_t parameter, void* buffer,
                                          uint32_t length);
uint32_t ZORLI_CANLIB_CALL CanLibGetErrorText(uint32_t status, uint16_t language, char* text);
uint32_t ZORLI_CANLIB_CALL CanLibInitializeFD(uint32_t channel, uint32_t value);
uint32_t ZORLI_CANLIB_CALL CanLibReadFD(uint32_t channel, CanFdFrame* frame, void* timestamp);
uint32_t ZORLI_CANLIB_CALL CanLibWriteFD(uint32_t channel, CanFdFrame* frame);

}  // extern "C"

namespace zxcp::canlib {

static_assert(sizeof(CanFrame) == 16 && offsetof(CanFrame, messageType) == 4 &&
                  offsetof(CanFrame, length) == 5 && offsetof(CanFrame, data) == 6,
              "classic frame record layout");
static_assert(sizeof(CanFdFrame) == 72 && offsetof(CanFdFrame, messageType) == 4 &&
                  offsetof(CanFdFrame, lengthCode) == 5 && offsetof(CanFdFrame, data) == 6,
              "FD frame record layout");

// Message type bits.
constexpr uint8_t kRemote = 0x01;  // never sent; ignored on receive
constexpr uint8_t kExtended = 0x02;
constexpr uint8_t kFd = 0x04;
constexpr uint8_t kBitRateSwitch = 0x08;

constexpr uint32_t kOk = 0;
// A read status with this bit in its low byte: the receive queue is empty.
constexpr uint32_t kReceiveQueueEmpty = 0x20;
constexpr bool IsReceiveQueueEmpty(uint32_t status) {
  return (status & 0xFFu & kReceiveQueueEmpty) != 0;
}

// Parameter of CanLibGetValue whose bit 0 says the channel may be opened.
constexpr uint32_t kParameterChannelAvailable = 13;
constexpr uint32_t kChannelAvailableBit = 0x1;
// Language argument of CanLibGetErrorText: English.
constexpr uint16_t kLanguageEnglish = 9;
// A status text, terminator included, fits in this many bytes.
constexpr std::size_t kMaxTextLength = 256;

constexpr std::size_t kClassicDataBytes = 8;

}  // namespace zxcp::canlib
