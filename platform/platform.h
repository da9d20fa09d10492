// The operating-system seam: everything the library needs of the OS, and
// nothing else. One implementation per OS (platform_win32.cpp,
// platform_posix.cpp), chosen by the build; no OS header is included above
// this layer.
//
// Failures: constructors throw std::system_error (or std::bad_alloc) when the
// OS refuses the resource; the other calls report refusal by their result.
// Every refusal can be forced from a test (platform/fault_injection.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "thread_annotations.h"

namespace zxcp::platform {

// A recursive lock, like a Win32 critical section: the owner may enter it
// again and must leave it as often. Owned by the registry and by each slave;
// taken only through clsCritical guards.
// Thread safety: all members may be called from any thread.
class CAPABILITY("mutex") CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() ACQUIRE();
  void Leave() RELEASE();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Identifier of the calling thread, unique among the live threads.
uint32_t CurrentThreadId();

// An auto-reset event: Set releases exactly one wait (or the next one, if
// nobody waits); a successful Wait resets it.
// Thread safety: all members may be called from any thread.
class AutoResetEvent {
 public:
  AutoResetEvent();  // not signalled
  ~AutoResetEvent();
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set();
  void Reset();
  // Waits at most `timeoutMs` milliseconds. True if the event was set; false
  // on time-out or a failed wait.
  bool Wait(uint32_t timeoutMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Offers the rest of the calling thread's time slice to other threads.
void YieldThread();

// Milliseconds of a steady clock, from an arbitrary start; never goes back.
// Thread safety: any thread.
uint64_t SteadyMilliseconds();

// The periodic multimedia timer.
struct TimerCaps {
  uint32_t minimumPeriodMs;
  uint32_t maximumPeriodMs;
};
// False if the capabilities cannot be queried.
bool QueryTimerCaps(TimerCaps* caps);
// Requests the system timer resolution; false if refused.
bool BeginTimerPeriod(uint32_t periodMs);
void EndTimerPeriod(uint32_t periodMs);

// The system's five callback arguments: timer identifier, message, user
// value, two reserved values.
using TimerCallback = void (*)(uint32_t timerId, uint32_t message, uintptr_t user,
                               uintptr_t reserved1, uintptr_t reserved2);
// Starts a periodic timer that calls `callback` every `periodMs` on a timer
// thread (Windows: the system's one thread for all timers; POSIX: one thread
// per timer). The callbacks of one timer never overlap.
// Returns the timer identifier, 0 if refused.
uint32_t StartPeriodicTimer(uint32_t periodMs, TimerCallback callback, uintptr_t user);
// Stops the timer: a callback in progress runs to its end, back into the
// system, before KillTimer returns, and none starts afterwards, so the user
// value may be freed and the module unloaded then.
// REQUIRES: not called from the timer's own callback, nor holding a lock
// that the callback takes.
void KillTimer(uint32_t timerId);

// The end of the process. Windows: the module's entry point calls
// NoteProcessEnding on a detach at process termination, before the static
// objects are destroyed. Every other thread is gone by then, the system's
// timer thread included, perhaps inside a callback or a call: waiting for
// any of them would never end, so KillTimer and the unloading wait for
// nothing. POSIX: threads live on through exit(), nothing is noted and
// ProcessEnding stays false. Thread safety: any thread.
void NoteProcessEnding();
bool ProcessEnding();

// The two per-user settings that govern frame lengths. Windows: the values
// "CAN_UseMaxDLC" and "CANFD_UseMaxDLC" (4-byte numbers) of the key
// HKEY_CURRENT_USER\Software\Brevant\Zorli-XCP. Linux: the lines
// CAN_UseMaxDLC=<n> and CANFD_UseMaxDLC=<n> of
// $XDG_CONFIG_HOME/Brevant/Zorli-XCP.conf (default ~/.config). A value that
// is missing or cannot be read as a 4-byte number stays empty.
struct FrameLengthSettings {
  std::optional<uint32_t> canUseMaxDlc;
  std::optional<uint32_t> canFdUseMaxDlc;
};
FrameLengthSettings ReadFrameLengthSettings();

}  // namespace zxcp::platform
