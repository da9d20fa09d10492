// Benchmark support: what each simulated ECU records, per bus, chosen so
// that seven ECUs load a 1 Mbit/s bus to about 70 %. Every list fits one
// DTO, so that the DTOs an ECU sent are the samples it sent.
//
// Classic CAN, without timestamps: a timestamp alone (PID and 4 bytes,
// 105 bits a frame) on the 1 ms events of seven ECUs would take 73.5 % of
// the bus. The 1 ms list holds the counter's low 16 bits (3-byte DTOs,
// 59.5 %), the 10 ms list the counter, the ramp and the square (8 bytes,
// 9.5 %).
// CAN FD 1M/8M, with timestamps: seven 64-byte DTOs a millisecond would
// take 79 % by themselves, so the 1 ms list fills 48 bytes (65 %) and the
// 10 ms list the whole 64 (8 %); both hold every signal of the ECU and
// words of its RAM.
#pragma once

#include <cstdint>
#include <vector>

#include "session/daq_signal.h"

namespace zxcp::bench {

// The ECU's u32 counter, +1 a millisecond.
constexpr uint32_t kCounterAddress = 0x20000000;
constexpr double kCounterTickSeconds = 0.001;

struct SignalSet {
  std::vector<session::DaqSignal> signals;
  bool timestamps = false;
};

SignalSet ClassicSignalSet();
SignalSet FdSignalSet();

}  // namespace zxcp::bench
