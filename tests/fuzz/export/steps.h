// The steps of an input: the 64 exports, then the bus actions. One input
// byte picks a step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bus_actions.h"
#include "export_actions.h"

namespace zxcp::fuzz {

constexpr std::size_t kStepCount = kExportCount + kBusActionCount;
static_assert(kStepCount <= 256, "one input byte picks a step");

inline const char* StepName(std::size_t step) {
  return step < kExportCount ? kExportActions[step].name : kBusActions[step - kExportCount].name;
}

// Runs a step; an export's result, nothing for a bus action.
inline std::optional<ResultCode> RunStep(std::size_t step, Session& s) {
  if (step < kExportCount) return kExportActions[step].run(s);
  kBusActions[step - kExportCount].run(s);
  return std::nullopt;
}

// The input byte that picks the step of this name; kStepCount if none has it.
inline std::size_t StepNamed(std::string_view name) {
  std::size_t step = 0;
  while (step < kStepCount && name != StepName(step)) ++step;
  return step;
}

}  // namespace zxcp::fuzz
