// The receive path: Poll reads a batch of frames from the CAN interface
// library on the poll timer thread (registry lock held), finds each frame's
// slaves through the channel's receive index and hands it to them; each
// slave routes it to a waiting transaction or to a queue.
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/critical.h"
#include "transport/channel_on_can.h"
#include "transport/slave.h"

namespace zxcp {

void clsXCPSlave::DispatchFrame(const CanFrame& frame) { Dispatch(frame); }
void clsXCPSlave::DispatchFrame(const CanFdFrame& frame) { Dispatch(frame); }
void clsXCPSlave::ReceiveOnResponseId(const CanFrame& frame) { TakeResponseIdFrame(frame); }
void clsXCPSlave::ReceiveOnResponseId(const CanFdFrame& frame) { TakeResponseIdFrame(frame); }
void clsXCPSlave::ReceiveOnDaqId(const CanFrame& frame) { TakeDaqIdFrame(frame); }
void clsXCPSlave::ReceiveOnDaqId(const CanFdFrame& frame) { TakeDaqIdFrame(frame); }

template <typename Frame>
void clsXCPSlave::Dispatch(const Frame& frame) {
  const uint32_t key = MatchingKey(frame.id, frame.messageType, IsFd());
  if (key == responseId_) {
    TakeResponseIdFrame(frame);
  } else if (HasDaqIdentifier(key)) {
    TakeDaqIdFrame(frame);
  }
  // Otherwise not this slave's.
}

template <typename Frame>
void clsXCPSlave::TakeResponseIdFrame(const Frame& frame) {
  const uint8_t pid = frame.data[0];
  const clsCritical guard(&lock_);
  try {
    if (pid == xcp::pid::kResponse) {
      // Decided under the lock, so that a transaction giving up at the same
      // moment either finds the response handed over or queued.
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
    } else if (pid <= xcp::pid::kLastDaq) {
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

template <typename Frame>
void clsXCPSlave::TakeDaqIdFrame(const Frame& frame) {
  const clsCritical guard(&lock_);
  try {
    AppendToQueue(dataQueue_, frame.data.data(), frame.data.size(), MaxDto());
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

// Reads at most `maxReads` frames and hands each to its slaves, slot 0
// first. True when the bound ended the batch (more may be waiting).
template <typename Frame>
bool PollChannel(uint16_t canChannelHandle, bool fd, ReceiveIndex& index,
                 const ReceiveIndex::Slaves& slaves, uint32_t maxReads) {
  Frame frame{};
  unsigned oddStatuses = 0;
  for (uint32_t reads = 0; reads < maxReads; ++reads) {
    frame = Frame{};
    const uint32_t status = CanLibReadFrame(canChannelHandle, &frame);
    if (status != canlib::kOk) {
      if (canlib::IsReceiveQueueEmpty(status) || ++oddStatuses >= kMaxOddReadStatuses) {
        return false;
      }
      continue;
    }
    oddStatuses = 0;
    // Checked after the read: a DAQ identifier registered (or cleared)
    // before the frame was delivered counts for it.
    if (!index.IsCurrentFor(slaves)) index.Rebuild(slaves);
    const ReceiveTargets targets = index.Find(MatchingKey(frame.id, frame.messageType, fd));
    if (!targets.Any()) continue;
    for (std::size_t slot = 0; slot < kSlaveSlots; ++slot) {
      const auto bit = static_cast<uint8_t>(1u << slot);
      if ((targets.onResponseId & bit) != 0) {
        slaves[slot]->ReceiveOnResponseId(frame);
      } else if ((targets.onDaqId & bit) != 0) {
        slaves[slot]->ReceiveOnDaqId(frame);
      }
    }
  }
  return true;
}

}  // namespace

bool clsXCPChannelOnCan::Poll(uint32_t maxReads) {
  // The slave table cannot change during a batch: both run under the
  // registry lock. Between batches it may; the DAQ identifier tables may
  // change at any time. The index follows both.
  ReceiveIndex::Slaves slaves{};
  for (std::size_t i = 0; i < kSlaveSlots; ++i) slaves[i] = slots_[i].Get();
  if (IsFd()) return PollChannel<CanFdFrame>(canChannelHandle_, true, *index_, slaves, maxReads);
  return PollChannel<CanFrame>(canChannelHandle_, false, *index_, slaves, maxReads);
}

}  // namespace zxcp
