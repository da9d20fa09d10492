// The channel's half of the receive path: Poll drains the CAN interface
// library on the poll timer thread (registry lock held) and offers every
// frame to every slave of the channel, which routes it (receive_path.cpp in
// slave/).
#include <array>

#include "canlib.h"
#include "channel_on_can.h"

namespace zxcp {

namespace {

// Read statuses other than success and "receive queue empty" that Poll
// tolerates in a row before it gives up until the next tick.
constexpr unsigned kMaxOddReadStatuses = 16;

template <typename Frame>
void PollChannel(uint16_t canChannelHandle, const std::array<clsXCPSlave*, kSlaveSlots>& slaves) {
  Frame frame{};
  unsigned oddStatuses = 0;
  for (;;) {
    frame = Frame{};
    const uint32_t status = canlib::Read(canChannelHandle, &frame);
    if (status == kCanLibOk) {
      oddStatuses = 0;
      for (clsXCPSlave* slave : slaves) {
        if (slave != nullptr) slave->DispatchFrame(frame);
      }
    } else if (canlib::IsReceiveQueueEmpty(status) || ++oddStatuses >= kMaxOddReadStatuses) {
      return;
    }
  }
}

}  // namespace

void clsXCPChannelOnCan::Poll() {
  // The slave table cannot change during a poll: both run under the
  // registry lock.
  std::array<clsXCPSlave*, kSlaveSlots> slaves{};
  for (std::size_t i = 0; i < kSlaveSlots; ++i) slaves[i] = slots_[i].Get();
  if (IsFd()) {
    PollChannel<CanFdFrame>(canChannelHandle_, slaves);
  } else {
    PollChannel<CanFrame>(canChannelHandle_, slaves);
  }
}

}  // namespace zxcp
