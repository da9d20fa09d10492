// Shared helpers of the CAN library contract suite: frame builders, a probe
// node and a fixture that gives every test a fresh virtual bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "ZorliBasicSim.h"

namespace zbtest {

// Short names of the CAN library's message type bits and statuses.
constexpr uint8_t kExtended = kCanLibMessageExtended;
constexpr uint8_t kFd = kCanLibMessageFd;
constexpr uint8_t kBitRateSwitch = kCanLibMessageBitRateSwitch;
constexpr uint32_t kOk = kCanLibOk;
constexpr bool IsReceiveQueueEmpty(uint32_t status) {
  return (status & kCanLibReceiveQueueEmpty) != 0;
}

constexpr uint32_t kA = 0x001;
constexpr uint32_t kB = 0x002;
constexpr uint32_t kC = 0x003;
constexpr uint32_t kLastChannel = 0xFFF;
constexpr uint32_t kFirstIllegalChannel = 0x1000;
constexpr uint32_t kOtherBus = 7;

enum class Kind { kClassic, kFd };

// A status that reports a fault: neither success nor an empty queue.
inline bool Failed(uint32_t status) { return status != kOk && !IsReceiveQueueEmpty(status); }

std::size_t DataBytes(uint8_t lengthCode);

// Frames whose data bytes count up from `seed`.
CanFrame Classic(uint32_t id, uint8_t length, uint8_t type = 0, uint8_t seed = 1);
CanFdFrame Fd(uint32_t id, uint8_t lengthCode, uint8_t type = kFd, uint8_t seed = 1);
// The same frame in the other record (lengths copied as they stand).
CanFdFrame ToFd(const CanFrame& frame);
CanFrame ToClassic(const CanFdFrame& frame);

// Identifier, message type, length and the data bytes within the length.
std::string Describe(const CanFdFrame& frame);
std::string Describe(const CanFrame& frame);
template <typename Frame>
std::vector<std::string> Describe(const std::vector<Frame>& frames) {
  std::vector<std::string> lines;
  for (const Frame& frame : frames) lines.push_back(Describe(frame));
  return lines;
}

uint32_t Open(uint32_t channel, Kind kind);
uint32_t WriteClassic(uint32_t channel, CanFrame frame);
uint32_t WriteFd(uint32_t channel, CanFdFrame frame);
// Reads until the first status other than 0, which must be "empty".
std::vector<CanFrame> DrainClassic(uint32_t channel);
std::vector<CanFdFrame> DrainFd(uint32_t channel);

// A node that records every frame it is given.
class ProbeNode {
 public:
  explicit ProbeNode(uint32_t bus = 0);
  ~ProbeNode();
  ProbeNode(const ProbeNode&) = delete;
  ProbeNode& operator=(const ProbeNode&) = delete;

  uint32_t id() const { return id_; }
  std::vector<CanFdFrame> Frames() const;

 private:
  // Thread: whichever thread puts the frame on the bus.
  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* frame);

  mutable std::mutex mutex_;
  std::vector<CanFdFrame> frames_;
  uint32_t id_;
};

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override { ZbSim_Reset(); }
  void TearDown() override { ZbSim_Reset(); }
};

}  // namespace zbtest
