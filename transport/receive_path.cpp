// The receive path: Poll drains the CAN interface library on the poll timer
// thread (registry lock held) and offers every frame to every slave of the
// channel; each slave routes it to a waiting transaction or to a queue.
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/critical.h"
#include "transport/channel_on_can.h"
#include "transport/slave.h"

namespace zxcp {

void clsXCPSlave::DispatchFrame(const CanFrame& frame) {
  Dispatch(frame, MatchingKey(frame.id, frame.messageType, IsFd()));
}

void clsXCPSlave::DispatchFrame(const CanFdFrame& frame) {
  Dispatch(frame, MatchingKey(frame.id, frame.messageType, IsFd()));
}

template <typename Frame>
void clsXCPSlave::Dispatch(const Frame& frame, uint32_t key) {
  const uint8_t pid = frame.data[0];
  bool daq = false;
  if (key == responseId_) {
    daq = pid <= xcp::pid::kLastDaq;
  } else if (HasDaqIdentifier(key)) {
    daq = true;
  } else {
    return;  // not this slave's
  }

  const clsCritical guard(&lock_);
  try {
    if (pid == xcp::pid::kResponse) {
      // Decided under the lock, so that a transaction giving up at the same
      // moment either finds the event set or the response queued.
      if (awaitingResponse_.load(std::memory_order_acquire)) {
        // The waiter copies the latest response; one handed over before it
        // woke (a late answer to a timed-out command, say) is queued rather
        // than written over.
        Frame& held = ResponseFrame<Frame>();
        if (responseHandedOver_) {
          AppendToQueue(commandQueue_, held.data.data(), held.data.size(), MaxCto());
        }
        held = frame;
        responseHandedOver_ = true;
        responseEvent_.Set();
      } else {
        AppendToQueue(commandQueue_, frame.data.data(), frame.data.size(), MaxCto());
      }
    } else if (daq) {
      AppendToQueue(dataQueue_, frame.data.data(), frame.data.size(), MaxDto());
    } else {
      // Error, event and service request packets; an error packet does not
      // wake a waiting transaction.
      AppendToQueue(commandQueue_, frame.data.data(), frame.data.size(), MaxCto());
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: this packet is dropped; the poll goes on.
  }
}

namespace {

uint32_t CanLibReadFrame(uint16_t handle, CanFrame* frame) {
  return CanLibRead(handle, frame, nullptr);
}
uint32_t CanLibReadFrame(uint16_t handle, CanFdFrame* frame) {
  return CanLibReadFD(handle, frame, nullptr);
}

// Read statuses other than success and "receive queue empty" that Poll
// tolerates in a row before it gives up until the next tick.
constexpr unsigned kMaxOddReadStatuses = 16;

}  // namespace

template <typename Frame>
void PollChannel(uint16_t canChannelHandle, const std::array<clsXCPSlave*, kSlaveSlots>& slaves) {
  Frame frame{};
  unsigned oddStatuses = 0;
  for (;;) {
    frame = Frame{};
    const uint32_t status = CanLibReadFrame(canChannelHandle, &frame);
    if (status == canlib::kOk) {
      oddStatuses = 0;
      for (clsXCPSlave* slave : slaves) {
        if (slave != nullptr) slave->DispatchFrame(frame);
      }
    } else if (canlib::IsReceiveQueueEmpty(status) || ++oddStatuses >= kMaxOddReadStatuses) {
      return;
    }
  }
}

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
