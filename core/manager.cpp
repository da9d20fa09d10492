#include "core/manager.h"

#include <new>

#include "transport/can_library.h"
#include "transport/channel_on_can.h"

namespace zxcp {

namespace {

// How long the unloading waits for a call still inside a channel's slave
// before it closes the channel regardless: long enough for a woken call to
// leave, short enough that a thread the system already ended cannot hang
// the exit of the process.
constexpr uint32_t kUnloadPatienceMs = 2000;

}  // namespace

clsXCPManager::clsXCPManager() {
  platform::TimerCaps caps{};
  if (!platform::QueryTimerCaps(&caps)) return;  // no timer
  const uint32_t period = PollPeriodFor(caps);
  if (!platform::BeginTimerPeriod(period)) return;  // period stays 0: no timer
  timerPeriod_ = period;
  // The timer thread may call back at once; every member is set by now.
  timerId_ = platform::StartPeriodicTimer(period, &clsXCPManager::PollTimerCallback,
                                          reinterpret_cast<uintptr_t>(this));
}

clsXCPManager::~clsXCPManager() {
  CloseAllChannels();
  if (timerPeriod_ != 0) {
    platform::KillTimer(timerId_);
    platform::EndTimerPeriod(timerPeriod_);
    timerPeriod_ = 0;
    timerId_ = 0;
  }
}

void clsXCPManager::CloseAllChannels() {
  const uint32_t patienceMs = platform::ProcessEnding() ? 0 : kUnloadPatienceMs;
  // The poll goes on meanwhile; it serialises with each closing on the lock.
  for (std::size_t slot = 0; slot < kChannelSlots; ++slot) {
    uint16_t handle = 0;
    {
      const clsCritical guard(&lock_);
      if (channels_[slot] == nullptr) continue;
      channels_[slot]->LimitTeardownWait(patienceMs);
      handle = channels_[slot]->GetChannelHandle();
    }
    UninitializeChannel(handle);
  }
}

void clsXCPManager::PollTimerCallback(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  if (user == 0) return;
  reinterpret_cast<clsXCPManager*>(user)->PollAll();
}

void clsXCPManager::PollAll() {
  // The timer thread is a boundary of its own: nothing may escape into it.
  try {
    const clsCritical guard(&lock_);
    for (const auto& channel : channels_) {
      if (channel != nullptr) channel->Poll();
    }
  } catch (...) {
    // A failed poll loses at most this tick; the next one starts afresh.
  }
}

clsXCPChannel* clsXCPManager::FindChannel(uint16_t key) {
  for (const auto& channel : channels_) {
    if (channel != nullptr && channel->GetChannelHandle() == key) return channel.get();
  }
  return nullptr;
}

template <typename OpenCan>
ResultCode clsXCPManager::OpenChannel(uint16_t* channelHandle, uint16_t canChannelHandle,
                                      uint8_t fdMode, OpenCan&& openCan) {
  if (channelHandle == nullptr) return rc::kInvalidParameter;
  const clsCritical guard(&lock_);  // held across every call into the CAN library
  std::size_t slot = 0;
  while (slot < kChannelSlots && channels_[slot] != nullptr) ++slot;
  if (slot == kChannelSlots) return rc::kNoFreeSlot;

  uint32_t available = 0;
  if (CanLibGetValue(canChannelHandle, canlib::kParameterChannelAvailable, &available,
                     sizeof available) != canlib::kOk ||
      (available & canlib::kChannelAvailableBit) == 0) {
    return rc::kInvalidHandle;
  }
  if (openCan() != canlib::kOk) return rc::kInvalidHandle;

  std::unique_ptr<clsXCPChannel> channel;
  try {
    channel = std::make_unique<clsXCPChannelOnCan>(canChannelHandle, fdMode);
  } catch (const std::exception&) {
    CanLibUninitialize(canChannelHandle);  // leave the CAN library as it was
    return rc::kInvalidHandle;
  }
  *channelHandle = channel->GetChannelHandle();
  channels_[slot] = std::move(channel);
  return rc::kAck;
}

ResultCode clsXCPManager::InitializeCanChannel(uint16_t* channelHandle, uint16_t canChannelHandle,
                                               uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4) {
  return OpenChannel(channelHandle, canChannelHandle, 0,
                     [&] { return CanLibInitialize(canChannelHandle, v1, v2, v3, v4); });
}

ResultCode clsXCPManager::InitializeCanChannelFD(uint16_t* channelHandle, uint16_t canChannelHandle,
                                                 uint32_t value) {
  return OpenChannel(channelHandle, canChannelHandle, 1,
                     [&] { return CanLibInitializeFD(canChannelHandle, value); });
}

ResultCode clsXCPManager::UninitializeChannel(uint16_t channelHandle) {
  const clsCritical guard(&lock_);
  for (auto& slot : channels_) {
    if (slot == nullptr || slot->GetChannelHandle() != channelHandle) continue;
    // Emptied first, then destroyed: its slaves go, then the CAN channel.
    std::unique_ptr<clsXCPChannel> channel = std::move(slot);
    channel.reset();
    return rc::kAck;
  }
  return rc::kInvalidHandle;
}

}  // namespace zxcp
