// Counts the calls in progress on one slave slot, so that removing the
// slave (or destroying the channel) can wait until no thread still uses it.
//
// Threads: Enter and WaitUntilIdle run with the registry lock held, so no
// call can start while a teardown waits; Leave runs on any thread and never
// takes the registry lock, so the wait cannot deadlock.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform.h"

namespace zxcp {

class CallCounter {
 public:
  void Enter() { calls_.fetch_add(1, std::memory_order_acq_rel); }
  void Leave() {
    // Signal first, decrement last: a waiter that sees zero may free this
    // counter at once, so nothing may touch it after the decrement. A Set
    // missed between two leavers costs the waiter one recheck.
    if (calls_.load(std::memory_order_acquire) == 1) idle_.Set();
    calls_.fetch_sub(1, std::memory_order_acq_rel);
  }
  // Returns once every call that entered has left, or after about
  // `patienceMs` (kForever: never gives up).
  void WaitUntilIdle(uint32_t patienceMs) {
    // The short wait bounds the cost of a Set that raced ahead of the test.
    constexpr uint32_t kRecheckMs = 10;
    for (uint32_t waited = 0; calls_.load(std::memory_order_acquire) != 0; waited += kRecheckMs) {
      if (patienceMs != kForever && waited >= patienceMs) return;
      idle_.Wait(kRecheckMs);
    }
  }

  static constexpr uint32_t kForever = 0xFFFFFFFFu;

 private:
  std::atomic<uint32_t> calls_{0};
  platform::AutoResetEvent idle_;
};

}  // namespace zxcp
