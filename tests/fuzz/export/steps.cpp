#include "steps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "background.h"

namespace zxcp::fuzz {

namespace {

using Clock = std::chrono::steady_clock;

// A step taking longer than this hangs: the longest wait is kMaxTimeoutMs,
// and a closing waits for calls that are woken at once.
constexpr auto kStepLimit = std::chrono::seconds(2);

bool Tracing() {
  static const bool tracing = std::getenv("ZXCP_FUZZ_TRACE") != nullptr;
  return tracing;
}

std::optional<ResultCode> Run(std::size_t step, Session& s) {
  if (step < kExportCount) return kExportActions[step].run(s);
  if (step < kBackgroundStep) {
    kBusActions[step - kExportCount].run(s);
  } else if (Background* background = s.Behind()) {
    background->Start(s);
  } else {
    s.In().Take(s.In().Byte());  // a forked session runs one step only
  }
  return std::nullopt;
}

}  // namespace

const char* StepName(std::size_t step) {
  if (step < kExportCount) return kExportActions[step].name;
  if (step < kBackgroundStep) return kBusActions[step - kExportCount].name;
  return "in background";
}

std::size_t StepNamed(std::string_view name) {
  std::size_t step = 0;
  while (step < kStepCount && name != StepName(step)) ++step;
  return step;
}

void RunStep(Session& s) {
  const std::size_t from = s.In().Offset();
  const std::size_t step = s.In().Pick(kStepCount);
  const Clock::time_point start = Clock::now();
  const std::optional<ResultCode> result = Run(step, s);
  const Clock::duration took = Clock::now() - start;
  const char* name = StepName(step);

  if (Tracing()) {
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    std::fprintf(stderr, "%s%4zu %-34s %s-> %s (%.1f ms)\n", s.Behind() == nullptr ? "bg" : "  ",
                 from, name, s.In().HexSince(from).c_str(), result ? Hex(*result).c_str() : "-",
                 ms);
  }
  if (took > kStepLimit) Violated(std::string(name) + " did not return in time");
  if (!result) return;
  if (!IsDocumented(*result)) Violated(std::string(name) + " returned " + Hex(*result));
  s.Returned(*result);
}

}  // namespace zxcp::fuzz
