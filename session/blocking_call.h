// An export that always waits (CONNECT, PROGRAM_START), run on a thread of
// its own so that the session can watch the command queue meanwhile: the
// library queues error packets and events while such a call waits, and a
// refusal must end the operation at once, not when the call's timeout runs
// out. The call's response buffer lives here, so a session that has
// stopped waiting can let the call run to its end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "ZorliXCP.h"

namespace zxcp::session {

class BlockingCall {
 public:
  using Packet = std::array<uint8_t, XCP_PACKET_SIZE>;
  using Call = std::function<ResultCode(uint8_t* response, uint8_t length)>;

  explicit BlockingCall(Call call);
  ~BlockingCall();  // waits for the call; the library bounds it by its timeout
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;

  bool Done() const { return done_.load(std::memory_order_acquire); }
  void Wait();
  // REQUIRES: Done().
  ResultCode Result() const { return result_; }
  const Packet& Response() const { return response_; }

 private:
  Packet response_{};
  ResultCode result_ = XCP_TIMEOUT;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace zxcp::session
