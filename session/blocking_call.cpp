#include "session/blocking_call.h"

#include <utility>

namespace zxcp::session {

BlockingCall::BlockingCall(Call call)
    : thread_([this, call = std::move(call)] {
        result_ = call(response_.data(), static_cast<uint8_t>(response_.size()));
        done_.store(true, std::memory_order_release);
      }) {}

BlockingCall::~BlockingCall() { Wait(); }

void BlockingCall::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace zxcp::session
