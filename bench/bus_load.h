// Benchmark support: the load of a paced stand-in bus over a span, the wire
// time of every frame it carried (sent and received alike) over the time
// passed, from two readouts of its counters.
#pragma once

#include <cstdint>

#include "ZorliBasicSim.h"

namespace zxcp::bench {

// A readout of a paced bus's counters; zero on an unpaced bus.
inline ZbSimBusLoad ReadBusLoad(uint32_t bus) {
  ZbSimBusLoad load{};
  ZbSim_GetBusLoad(bus, &load);
  return load;
}

inline double ElapsedSeconds(const ZbSimBusLoad& before, const ZbSimBusLoad& after) {
  constexpr double kNanosecondsPerSecond = 1e9;
  return static_cast<double>(after.elapsedNanoseconds - before.elapsedNanoseconds) /
         kNanosecondsPerSecond;
}

// Busy time over elapsed time between the readouts, 0 to 1.
inline double BusLoadBetween(const ZbSimBusLoad& before, const ZbSimBusLoad& after) {
  const uint64_t elapsed = after.elapsedNanoseconds - before.elapsedNanoseconds;
  if (elapsed == 0) return 0;
  return static_cast<double>(after.busyNanoseconds - before.busyNanoseconds) /
         static_cast<double>(elapsed);
}

}  // namespace zxcp::bench
