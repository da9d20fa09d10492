// The steps of an input: the 64 exports, the bus actions, and a step run
// on a second thread. One input byte picks a step.
#pragma once

#include <cstddef>
#include <string_view>

#include "bus_actions.h"
#include "export_actions.h"
#include "session.h"

namespace zxcp::fuzz {

constexpr std::size_t kBackgroundStep = kExportCount + kBusActionCount;
constexpr std::size_t kStepCount = kBackgroundStep + 1;
static_assert(kStepCount <= 256, "one input byte picks a step");

const char* StepName(std::size_t step);
// The step of this name (what the input byte picking it is); kStepCount if
// none has it.
std::size_t StepNamed(std::string_view name);

// Picks the next step from the session's input and runs it. A step that
// does not return in time, or an export that returns a code the header
// does not document, breaks an invariant. ZXCP_FUZZ_TRACE=1 prints each
// step with the input bytes it read.
void RunStep(Session& s);

}  // namespace zxcp::fuzz
