// clsXCPSlave::SendCommand: the one command transaction of a slave. Runs on
// the calling application thread; the receive path (poll timer thread)
// stores the response frame under the slave lock and sets the event.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/critical.h"
#include "platform/platform.h"
#include "transport/slave.h"

namespace zxcp {

namespace {

uint32_t CanLibWriteFrame(uint16_t handle, CanFrame* frame) { return CanLibWrite(handle, frame); }
uint32_t CanLibWriteFrame(uint16_t handle, CanFdFrame* frame) {
  return CanLibWriteFD(handle, frame);
}

}  // namespace

ResultCode clsXCPSlave::SendCommand(uint8_t commandCode, uint32_t payloadLength,
                                    const uint8_t* payload, uint32_t timeoutMs,
                                    xcp::Packet64* response, bool queueResponse) {
  return IsFd() ? Transact<CanFdFrame>(commandCode, payloadLength, payload, timeoutMs, response,
                                       queueResponse)
                : Transact<CanFrame>(commandCode, payloadLength, payload, timeoutMs, response,
                                     queueResponse);
}

template <typename Frame>
ResultCode clsXCPSlave::Transact(uint8_t commandCode, uint32_t payloadLength,
                                 const uint8_t* payload, uint32_t timeoutMs,
                                 xcp::Packet64* response, bool queueResponse) {
  clsCritical guard(&lock_);
  if (closing_.load(std::memory_order_acquire)) return rc::kInvalidHandle;
  if (commandPending_.load(std::memory_order_acquire)) return rc::kCmdBusy;

  // From here every exit ends the transaction: no response awaited (so a
  // later one is queued, not swallowed), nothing pending, and then the lock
  // released by the guard.
  struct EndTransaction {
    std::atomic<bool>& awaiting;
    std::atomic<bool>& pending;
    ~EndTransaction() {
      awaiting.store(false, std::memory_order_release);
      pending.store(false, std::memory_order_release);
    }
  } end{awaitingResponse_, commandPending_};

  // The event is not reset here (an OS call on every command): what counts
  // is the hand-over, decided under the lock; the event only wakes. A
  // signal left over from an earlier transaction wakes the wait early, and
  // the wait goes on for the rest of its time.
  responseHandedOver_ = false;
  awaitingResponse_.store(response != nullptr, std::memory_order_release);

  // The record keeps MAX_CTO within 1 .. the frame's data bytes.
  const std::size_t frameRoom = TransmitFrame<Frame>().data.size() - 1;
  const uint32_t maxCto = MaxCto();
  if (payloadLength > maxCto - 1 || payloadLength > frameRoom) return rc::kPacketTooLong;

  // Identifier and flags. TRANSPORT_LAYER_CMD takes its frame format from
  // the broadcast identifier; GET_SLAVE_ID also goes out on it. The
  // bit-rate switch always comes from the broadcast identifier.
  const bool transportLayer = commandCode == xcp::cmd::kTransportLayerCmd;
  const bool broadcast = transportLayer && payloadLength > 0 && payload[0] == xcp::tl::kGetSlaveId;
  const uint32_t setting = broadcast ? broadcastId_ : commandId_;
  const bool extended = ((transportLayer ? broadcastId_ : commandId_) & kIdExtended) != 0;
  uint8_t type = extended ? canlib::kExtended : 0;
  if (IsFd()) {
    type |= canlib::kFd;
    if ((broadcastId_ & kIdBitRateSwitch) != 0) type |= canlib::kBitRateSwitch;
  }

  Frame& tx = TransmitFrame<Frame>();
  tx.data.fill(0);
  tx.id = setting & kIdMask;
  tx.messageType = type;
  const uint8_t dlc = LengthToDlc(static_cast<uint8_t>(maxCto));
  if constexpr (std::is_same_v<Frame, CanFdFrame>) {
    tx.lengthCode = dlc;
  } else {
    tx.length = dlc;
  }
  tx.data[0] = commandCode;
  if (payloadLength > 0) std::memcpy(tx.data.data() + 1, payload, payloadLength);

  const uint32_t status = CanLibWriteFrame(transmitHandle_, &tx);
  commandPending_.store(status == canlib::kOk, std::memory_order_release);
  if (status != canlib::kOk) return rc::FromCanLib(status);
  if (response == nullptr) return rc::kAck;

  const uint64_t start = platform::SteadyMilliseconds();
  uint32_t remainingMs = timeoutMs;
  for (;;) {
    guard.Unlock();
    const bool signalled = responseEvent_.Wait(remainingMs);
    guard.Lock();
    // A time-out or a failed wait ends it, as do the response and teardown.
    if (!signalled || responseHandedOver_ || closing_.load(std::memory_order_acquire)) break;
    const uint64_t elapsedMs = platform::SteadyMilliseconds() - start;
    if (elapsedMs >= timeoutMs) break;
    remainingMs = static_cast<uint32_t>(timeoutMs - elapsedMs);
  }
  awaitingResponse_.store(false, std::memory_order_release);
  // The receive path decides under the lock; a response it handed over
  // while the wait was giving up belongs to this call, not to the void.
  const bool answered = responseHandedOver_;
  responseHandedOver_ = false;  // taken now, or never handed over
  if (closing_.load(std::memory_order_acquire)) return rc::kInvalidHandle;
  if (!answered) return rc::kTimeout;

  // MAX_CTO bytes of the response, bounded by the frame and the area.
  const Frame& rx = ResponseFrame<Frame>();
  const std::size_t count = std::min<std::size_t>({maxCto, rx.data.size(), response->size()});
  std::memcpy(response->data(), rx.data.data(), count);
  // The receive path's bound is not applied to this append: it adds one
  // packet per waiting call at most.
  if (queueResponse) commandQueue_.push_back(*response);
  return rc::kAck;
}

}  // namespace zxcp
