// Helpers of the transaction, receive-path and stress tests: frames put
// straight into a channel's receive queue, the frames the library wrote,
// queue draining, and a probe slave that tells when everything delivered
// before it has been dispatched.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"
#include "sim_slave.h"

namespace zxcp::test {

// Puts a frame into a channel's receive queue; fails the test if refused.
inline void Deliver(uint32_t canChannel, uint32_t id, uint8_t type, const Bytes& data) {
  const CanFdFrame frame = MakeFrame(id, type, data);
  ASSERT_EQ(ZbSim_Deliver(canChannel, &frame), kZbStatusOk);
}

// The frames that the library wrote successfully (FD form), oldest first.
inline std::vector<CanFdFrame> WrittenFrames() {
  std::vector<CanFdFrame> frames;
  const uint32_t count = ZbSim_CallCount();
  for (uint32_t i = 0; i < count; ++i) {
    ZbSimCall call{};
    if (ZbSim_GetCall(i, &call) != kZbStatusOk) continue;
    if ((call.function == kZbWrite || call.function == kZbWriteFD) && call.status == kZbStatusOk) {
      frames.push_back(call.frame);
    }
  }
  return frames;
}

// Dequeues until the queue is empty; each packet as `length` bytes.
inline std::vector<Bytes> DrainQueue(uint32_t slave, uint32_t queue, std::size_t length = 8) {
  std::vector<Bytes> packets;
  PacketBuffer buffer{};
  while (XCP_DequeuePacket(slave, queue, buffer.data(), kAnyLength) == XCP_ACK) {
    packets.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return packets;
}

// A slave of its own on a channel, used only to learn that the poll has
// dispatched every frame delivered before a marker: frames are dispatched
// in order, each to every slave, so once the marker reaches the probe's
// command queue, all earlier frames have reached theirs.
class ReceiveProbe {
 public:
  static constexpr uint32_t kProbeResponseId = 0x6F1;

  ReceiveProbe(uint16_t channel, uint16_t canChannel, bool fd) : canChannel_(canChannel), fd_(fd) {
    EXPECT_EQ(
        XCP_AddSlaveOnCAN(channel, Addressing(0x6F2, 0x6F0, kProbeResponseId), Timing(), &slave_),
        XCP_ACK);
  }

  // Returns once everything delivered before the call has been dispatched.
  void Sync() {
    ++marker_;
    const Bytes marker{0xFD, 0xA5, static_cast<uint8_t>(marker_),
                       static_cast<uint8_t>(marker_ >> 8)};
    Deliver(canChannel_, kProbeResponseId, fd_ ? kTypeFd : 0, marker);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    PacketBuffer buffer{};
    while (std::chrono::steady_clock::now() < deadline) {
      const ResultCode result =
          XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, buffer.data(), kAnyLength);
      if (result == XCP_ACK && std::equal(marker.begin(), marker.end(), buffer.begin())) return;
      if (result != XCP_ACK) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the probe's marker was not dispatched";
  }

  uint32_t Handle() const { return slave_; }

 private:
  uint16_t canChannel_;
  bool fd_;
  uint32_t slave_ = 0;
  uint32_t marker_ = 0;
};

}  // namespace zxcp::test
