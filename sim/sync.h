// The simulator's locks, annotated for clang's thread-safety analysis, and
// the condition variable that waits on them.
#pragma once

#include <condition_variable>
#include <mutex>

#include "thread_annotations.h"

namespace zsim {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class SCOPED_CAPABILITY Guard {
 public:
  explicit Guard(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~Guard() RELEASE() { mutex_.unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  Mutex& mutex_;
};

using Condition = std::condition_variable_any;

}  // namespace zsim
