#include "daq_signal_sets.h"

#include <string>

namespace zxcp::bench {

namespace {

using session::DaqSignal;
using session::SignalType;

// The simulated ECU's event channels and signals.
constexpr uint16_t kEvent1ms = 0;
constexpr uint16_t kEvent10ms = 1;
constexpr uint32_t kSineAddress = 0x20000004;
constexpr uint32_t kRampAddress = 0x20000008;
constexpr uint32_t kSquareAddress = 0x2000000C;
constexpr uint32_t kTimeAddress = 0x20000010;
// Plain RAM past the signals, a block per event.
constexpr uint32_t kRamWords = 0x20000100;
constexpr uint32_t kRamBlockPerEvent = 0x100;
constexpr uint32_t kRamWordBytes = 8;
// Filling a CAN FD DTO: 19 bytes of signals after the PID and timestamp.
constexpr std::size_t kRamWordsIn48 = 3;
constexpr std::size_t kRamWordsIn64 = 5;

const char* EventName(uint16_t event) { return event == kEvent1ms ? "1ms" : "10ms"; }

DaqSignal Signal(const std::string& name, uint32_t address, SignalType type, uint16_t event) {
  DaqSignal signal;
  signal.name = name + "_" + EventName(event);
  signal.address = address;
  signal.type = type;
  signal.event = event;
  return signal;
}

void AddEverySignal(std::vector<DaqSignal>& signals, uint16_t event, std::size_t ramWords) {
  signals.push_back(Signal("counter", kCounterAddress, SignalType::kU32, event));
  signals.push_back(Signal("sine", kSineAddress, SignalType::kF32, event));
  signals.push_back(Signal("ramp", kRampAddress, SignalType::kU16, event));
  signals.push_back(Signal("square", kSquareAddress, SignalType::kU8, event));
  signals.push_back(Signal("time", kTimeAddress, SignalType::kF64, event));
  for (std::size_t i = 0; i < ramWords; ++i) {
    const auto address =
        static_cast<uint32_t>(kRamWords + kRamBlockPerEvent * event + kRamWordBytes * i);
    signals.push_back(Signal("ram" + std::to_string(i), address, SignalType::kU64, event));
  }
}

}  // namespace

SignalSet ClassicSignalSet() {
  SignalSet set;
  set.timestamps = false;
  // Intel byte order: the counter's low half is at its own address.
  set.signals.push_back(Signal("counter16", kCounterAddress, SignalType::kU16, kEvent1ms));
  set.signals.push_back(Signal("counter", kCounterAddress, SignalType::kU32, kEvent10ms));
  set.signals.push_back(Signal("ramp", kRampAddress, SignalType::kU16, kEvent10ms));
  set.signals.push_back(Signal("square", kSquareAddress, SignalType::kU8, kEvent10ms));
  return set;
}

SignalSet FdSignalSet() {
  SignalSet set;
  set.timestamps = true;
  AddEverySignal(set.signals, kEvent1ms, kRamWordsIn48);
  AddEverySignal(set.signals, kEvent10ms, kRamWordsIn64);
  return set;
}

}  // namespace zxcp::bench
