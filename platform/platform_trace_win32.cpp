// Win32 implementation of what the bus trace needs of the system: a wall
// clock with microseconds, a file opened from an environment variable, a
// thread that can be ended while the module detaches.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>

#include "fault_injection.h"
#include "platform.h"

namespace zxcp::platform {
namespace {

[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

}  // namespace

// ---- Wall clock --------------------------------------------------------------

namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;
// FILETIME counts 100 ns from 1601-01-01; this many of them lie before 1970.
constexpr uint64_t kFileTimeTo1970 = 116444736000000000ull;
constexpr uint64_t kFileTimePerMicro = 10;

struct ClockAnchor {
  uint64_t micros;     // system time at the anchor
  uint64_t counter;    // performance counter at the anchor
  uint64_t frequency;  // counts per second
};

ClockAnchor TakeAnchor() {
  FILETIME system{};
  LARGE_INTEGER counter{};
  LARGE_INTEGER frequency{};
  GetSystemTimeAsFileTime(&system);
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  const uint64_t fileTime =
      (static_cast<uint64_t>(system.dwHighDateTime) << 32) | system.dwLowDateTime;
  return ClockAnchor{(fileTime - kFileTimeTo1970) / kFileTimePerMicro,
                     static_cast<uint64_t>(counter.QuadPart),
                     static_cast<uint64_t>(frequency.QuadPart)};
}

}  // namespace

uint64_t WallClockMicroseconds() {
  static const ClockAnchor anchor = TakeAnchor();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart) - anchor.counter;
  return anchor.micros + ticks / anchor.frequency * kMicrosPerSecond +
         ticks % anchor.frequency * kMicrosPerSecond / anchor.frequency;
}

// ---- Output file -------------------------------------------------------------

struct OutputFile::Impl {
  explicit Impl(HANDLE opened) : handle(opened) {}
  ~Impl() { CloseHandle(handle); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  const HANDLE handle;
};

OutputFile::OutputFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OutputFile::~OutputFile() = default;

std::unique_ptr<OutputFile> OutputFile::OpenNamedBy(const char* variable) {
  if (ShouldFail(Fault::kFileOpen)) return nullptr;
  const std::wstring name(variable, variable + std::char_traits<char>::length(variable));
  // The size with the terminator, then the value without it; a value that
  // changed in between is taken as missing.
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size <= 1) return nullptr;
  std::wstring path(size, L'\0');
  if (GetEnvironmentVariableW(name.c_str(), path.data(), size) != size - 1) return nullptr;
  path.resize(size - 1);
  // Others may read the trace while it is written.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  std::unique_ptr<Impl> impl;
  try {
    impl = std::make_unique<Impl>(handle);
  } catch (...) {
    CloseHandle(handle);
    throw;
  }
  return std::make_unique<OutputFile>(std::move(impl));
}

bool OutputFile::Write(const char* data, std::size_t size) {
  if (ShouldFail(Fault::kFileWrite)) return false;
  constexpr std::size_t kMaxChunk = 1u << 30;
  while (size > 0) {
    const auto chunk = static_cast<DWORD>(std::min(size, kMaxChunk));
    DWORD written = 0;
    if (!WriteFile(impl_->handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// ---- Thread ------------------------------------------------------------------

namespace {

// The thread's course: created, then running its body, unless Join abandons
// it first.
constexpr uint32_t kCreated = 0;
constexpr uint32_t kRunning = 1;
constexpr uint32_t kAbandoned = 2;
// How long Join waits for the system to finish a thread it has ended.
constexpr DWORD kEndedWaitMs = 5000;

}  // namespace

struct Thread::Impl {
  Impl(Body threadBody, void* threadUser) : body(threadBody), user(threadUser) {}
  ~Impl() {
    for (HANDLE handle : {thread, parked, resume}) {
      if (handle != nullptr) CloseHandle(handle);
    }
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  const Body body;
  void* const user;
  HANDLE parked = nullptr;  // manual reset: set as the body has returned
  HANDLE resume = nullptr;  // manual reset: lets a parked thread return
  HANDLE thread = nullptr;
  std::atomic<uint32_t> state{kCreated};
  bool joined = false;  // Join's own
};

namespace {

DWORD WINAPI ThreadEntry(LPVOID argument) {
  auto* impl = static_cast<Thread::Impl*>(argument);
  uint32_t expected = kCreated;
  if (impl->state.compare_exchange_strong(expected, kRunning)) impl->body(impl->user);
  // The signal and the wait are one call: once Join sees the signal, this
  // thread is inside the system and runs nothing of this module until it is
  // let go, so Join may end it there.
  SignalObjectAndWait(impl->parked, impl->resume, INFINITE, FALSE);
  return 0;
}

}  // namespace

Thread::Thread(Body body, void* user) {
  if (ShouldFail(Fault::kThreadCreate)) {
    throw std::system_error(ERROR_NOT_ENOUGH_MEMORY, std::system_category(), "thread");
  }
  impl_ = std::make_unique<Impl>(body, user);
  impl_->parked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (impl_->parked == nullptr) ThrowLastError("thread event");
  impl_->resume = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (impl_->resume == nullptr) ThrowLastError("thread event");
  impl_->thread = CreateThread(nullptr, 0, &ThreadEntry, impl_.get(), 0, nullptr);
  if (impl_->thread == nullptr) ThrowLastError("thread");
}

Thread::~Thread() { Join(); }

void Thread::Join() {
  if (impl_ == nullptr || impl_->joined) return;
  impl_->joined = true;
  // The system ended every other thread before the detach.
  if (ProcessEnding()) return;
  if (ModuleDetaching()) {
    // Under the loader's lock: the thread cannot end by itself. One that has
    // not started waits for the lock and would run this module's code once
    // the module is gone; one that runs parks as its body returns. Either
    // holds nothing of ours and is ended where it waits.
    uint32_t expected = kCreated;
    if (!impl_->state.compare_exchange_strong(expected, kAbandoned)) {
      WaitForSingleObject(impl_->parked, INFINITE);
    }
    TerminateThread(impl_->thread, 0);
    WaitForSingleObject(impl_->thread, kEndedWaitMs);
    return;
  }
  WaitForSingleObject(impl_->parked, INFINITE);
  SetEvent(impl_->resume);
  WaitForSingleObject(impl_->thread, INFINITE);
}

}  // namespace zxcp::platform
