// What the bus does between export calls, as fuzz actions: scripted
// slaves answer or send unasked, frames arrive, the CAN library fails,
// channels change bus or availability, time passes.
#pragma once

#include <array>
#include <cstddef>

#include "session.h"

namespace zxcp::fuzz {

struct BusAction {
  const char* name;
  void (*run)(Session&);
};

constexpr std::size_t kBusActionCount = 7;
extern const std::array<BusAction, kBusActionCount> kBusActions;

}  // namespace zxcp::fuzz
