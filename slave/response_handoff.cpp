#include "response_handoff.h"

#include <algorithm>
#include <cstring>

namespace zxcp {

void ResponseHandoff::Arm() {
  event_.Reset();
  handedOver_ = false;
  woken_ = false;
  armed_ = true;
}

bool ResponseHandoff::Offer(const uint8_t* data, std::size_t size, PacketQueue& displacedTo,
                            uint32_t displacedBytes) {
  if (!armed_) return false;
  if (handedOver_) displacedTo.Append(held_.bytes.data(), held_.size, displacedBytes);
  held_.size = std::min(size, held_.bytes.size());
  std::memcpy(held_.bytes.data(), data, held_.size);
  handedOver_ = true;
  event_.Set();
  return true;
}

void ResponseHandoff::Await(uint32_t timeoutMs) { woken_ = event_.Wait(timeoutMs); }

void ResponseHandoff::Wake() { event_.Set(); }

bool ResponseHandoff::Disarm() {
  if (!armed_) return false;
  armed_ = false;
  const bool woken = woken_ || event_.Wait(0);
  handedOver_ = false;
  return woken;
}

}  // namespace zxcp
