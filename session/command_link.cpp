#include "session/command_link.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "session/protocol.h"

namespace zxcp::session {

namespace {

using Clock = std::chrono::steady_clock;

// A dequeue buffer must hold the MAX_CTO the library keeps, which a slave
// may report up to 255; packets themselves have at most 64 bytes.
constexpr uint16_t kDequeueLength = 255;

std::chrono::milliseconds Ms(uint16_t ms) { return std::chrono::milliseconds(ms); }

}  // namespace

CommandLink::CommandLink(uint32_t slave, const Timeouts& timeouts)
    : slave_(slave), timeouts_(timeouts) {}

CommandLink::~CommandLink() = default;

void CommandLink::SettleBlockingCall() { outstanding_.reset(); }

void CommandLink::Record(const Packet& packet) {
  if (events_.size() >= kMaxEvents) events_.pop_front();
  events_.push_back(SlaveEvent{packet});
}

std::vector<SlaveEvent> CommandLink::TakeEvents() {
  std::vector<SlaveEvent> events(events_.begin(), events_.end());
  events_.clear();
  return events;
}

Error CommandLink::NoAnswer(const char* name, uint16_t timeoutMs) {
  needSynch_ = true;
  Error error = MakeError(ErrorKind::kNoAnswer, std::string(name) + ": no answer within " +
                                                    std::to_string(timeoutMs) + " ms");
  error.result = XCP_TIMEOUT;
  return error;
}

Status CommandLink::Drain(const char* name, bool& pending) {
  std::array<uint8_t, kDequeueLength> buffer{};
  for (;;) {
    const ResultCode result =
        XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, buffer.data(), kDequeueLength);
    if (result == XCP_QUEUE_EMPTY) return {};
    if (result != XCP_ACK) return Fail(LibraryError(name, result));
    Packet packet{};
    std::copy_n(buffer.begin(), packet.size(), packet.begin());
    switch (packet[0]) {
      case protocol::kPidResponse:
        positives_.push_back(packet);
        break;
      case protocol::kPidError: {
        Error error = SlaveError(name, packet[protocol::error_packet::kCode]);
        error.errorPacket.assign(packet.begin(), packet.end());
        return Fail(std::move(error));
      }
      case protocol::kPidEvent:
        if (packet[protocol::event_packet::kCode] == protocol::kEvCmdPending) {
          pending = true;
        } else {
          Record(packet);
        }
        break;
      case protocol::kPidServiceRequest:
        Record(packet);
        break;
      default:  // DAQ packets go to the data queue, never here
        break;
    }
  }
}

Status CommandLink::DropLeftovers() {
  bool pending = false;
  for (;;) {
    const Status drained = Drain("command queue", pending);
    if (drained.ok()) break;
    // A stale refusal is dropped like a stale response; the queue goes on.
    if (drained.error().kind != ErrorKind::kRefused) return drained;
  }
  positives_.clear();
  return {};
}

Status CommandLink::Synchronize() {
  constexpr const char* kName = "SYNCH";
  if (Status dropped = DropLeftovers(); !dropped) return dropped;
  const ResultCode sent = XCP_Synchronize(slave_, nullptr, 0);
  if (sent != XCP_ACK) return Fail(LibraryError(kName, sent));
  const auto deadline = Clock::now() + Ms(timeouts_.t1);
  for (;;) {
    bool pending = false;
    const Status drained = Drain(kName, pending);
    if (!drained) {
      const Error& error = drained.error();
      if (error.kind != ErrorKind::kRefused) return drained;
      if (error.slaveError == protocol::kErrCmdSynch) break;
      continue;  // an earlier command's refusal, come late
    }
    positives_.clear();  // late answers of earlier commands
    if (Clock::now() >= deadline) return Fail(NoAnswer(kName, timeouts_.t1));
    std::this_thread::sleep_for(kPollSlice);
  }
  needSynch_ = false;
  return DropLeftovers();
}

Status CommandLink::Begin() {
  SettleBlockingCall();
  if (needSynch_) {
    if (Status synched = Synchronize(); !synched) return synched;
  }
  return DropLeftovers();
}

Status CommandLink::CheckForError(const char* name) {
  bool pending = false;
  return Drain(name, pending);
}

Result<std::vector<Packet>> CommandLink::Await(const char* name, uint16_t timeoutMs,
                                               std::size_t frames) {
  std::vector<Packet> answers;
  answers.reserve(frames);
  auto deadline = Clock::now() + Ms(timeoutMs);
  int restarts = 0;
  for (;;) {
    bool pending = false;
    if (Status drained = Drain(name, pending); !drained) return Fail(drained.error());
    while (!positives_.empty() && answers.size() < frames) {
      answers.push_back(positives_.front());
      positives_.pop_front();
    }
    if (answers.size() == frames) return answers;
    if (pending) {
      if (++restarts > kMaxPendingRestarts) {
        return Fail(MakeError(ErrorKind::kNoAnswer, std::string(name) + ": still pending after " +
                                                        std::to_string(kMaxPendingRestarts) +
                                                        " EV_CMD_PENDING"));
      }
      deadline = Clock::now() + Ms(timeoutMs);
      continue;
    }
    if (Clock::now() >= deadline) return Fail(NoAnswer(name, timeoutMs));
    std::this_thread::sleep_for(kPollSlice);
  }
}

Result<std::vector<Packet>> CommandLink::ExchangeBlock(const char* name, uint16_t timeoutMs,
                                                       const Send& send, std::size_t frames) {
  if (Status begun = Begin(); !begun) return Fail(begun.error());
  const ResultCode sent = send();
  if (sent != XCP_ACK) return Fail(LibraryError(name, sent));
  return Await(name, timeoutMs, frames);
}

Result<Packet> CommandLink::Exchange(const char* name, uint16_t timeoutMs, const Send& send) {
  for (int repeat = 0;; ++repeat) {
    auto answers = ExchangeBlock(name, timeoutMs, send, 1);
    if (answers) return answers->front();
    const Error& error = answers.error();
    if (error.slaveError != protocol::kErrCmdBusy || repeat >= kMaxBusyRepeats) return Fail(error);
    std::this_thread::sleep_for(Ms(timeouts_.t7));
  }
}

Result<CommandLink::BlockingAnswer> CommandLink::ExchangeBlocking(const char* name,
                                                                  uint16_t timeoutMs,
                                                                  const BlockingSend& send,
                                                                  bool synchronize) {
  SettleBlockingCall();
  if (synchronize && needSynch_) {
    if (Status synched = Synchronize(); !synched) return Fail(synched.error());
  }
  if (Status dropped = DropLeftovers(); !dropped) return Fail(dropped.error());
  return WatchBlocking(name, timeoutMs, send);
}

Result<Packet> CommandLink::FinishBlock(const char* name, uint16_t timeoutMs,
                                        const BlockingSend& sendLast) {
  // No leftovers are dropped here: what the queue holds now answers this
  // block's earlier frames.
  auto answer = WatchBlocking(name, timeoutMs, sendLast);
  if (!answer) return Fail(answer.error());
  return answer->response;
}

Result<CommandLink::BlockingAnswer> CommandLink::WatchBlocking(const char* name,
                                                               uint16_t timeoutMs,
                                                               const BlockingSend& send) {
  std::unique_ptr<BlockingCall> call;
  try {
    call = std::make_unique<BlockingCall>(send);
  } catch (const std::system_error& failure) {
    // No thread to be had: the one exception the session turns into a value.
    return Fail(
        MakeError(ErrorKind::kLibrary, std::string(name) + ": no thread: " + failure.what()));
  }
  auto deadline = Clock::now() + Ms(timeoutMs);
  int restarts = 0;
  for (;;) {
    bool pending = false;
    if (Status drained = Drain(name, pending); !drained) {
      if (!call->Done()) outstanding_ = std::move(call);  // it ends by the library's timeout
      return Fail(drained.error());
    }
    if (pending && ++restarts <= kMaxPendingRestarts) deadline = Clock::now() + Ms(timeoutMs);
    if (call->Done()) {
      const ResultCode result = call->Result();
      if (result == XCP_ACK) {
        needSynch_ = false;
        return BlockingAnswer{call->Response(), true};
      }
      if (result != XCP_TIMEOUT) return Fail(LibraryError(name, result));
      // The library gave up; an answer the slave announced by EV_CMD_PENDING
      // still comes to the queue.
      if (!positives_.empty()) {
        needSynch_ = false;
        BlockingAnswer late{positives_.front(), false};
        positives_.pop_front();
        return late;
      }
      if (Clock::now() >= deadline) return Fail(NoAnswer(name, timeoutMs));
      std::this_thread::sleep_for(kPollSlice);
      continue;
    }
    call->WaitFor(kPollSlice);
  }
}

}  // namespace zxcp::session
