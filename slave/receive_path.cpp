// The slave's half of the receive path: the channel's poll (poll timer
// thread, registry lock held) offers every frame to every slave of the
// channel; each slave routes the frames that are its own to a waiting
// transaction or to a queue.
#include <new>

#include "critical.h"
#include "slave.h"

namespace zxcp {

void clsXCPSlave::DispatchFrame(const CanFrame& frame) {
  Dispatch(frame, canlib::MatchingKey(frame.id, frame.messageType, IsFd()));
}

void clsXCPSlave::DispatchFrame(const CanFdFrame& frame) {
  Dispatch(frame, canlib::MatchingKey(frame.id, frame.messageType, IsFd()));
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

  constexpr std::size_t kSize = canlib::kDataBytes<Frame>;
  const clsCritical guard(&lock_);
  try {
    if (pid == xcp::pid::kResponse) {
      // Decided under the lock, so that a transaction giving up at the same
      // moment either takes the response or finds it queued. The waiter
      // takes the latest response; one handed over before it woke is queued
      // rather than written over.
      if (!handoff_.Offer(frame.data, kSize, commandQueue_, MaxCto())) {
        commandQueue_.Append(frame.data, kSize, MaxCto());
      }
    } else if (daq) {
      dataQueue_.Append(frame.data, kSize, MaxDto());
    } else {
      // Error, event and service request packets; an error packet does not
      // wake a waiting transaction.
      commandQueue_.Append(frame.data, kSize, MaxCto());
    }
  } catch (const std::bad_alloc&) {
    // Unlike at the exports there is no caller to tell: the packet is
    // dropped and the poll goes on.
  }
}

}  // namespace zxcp
