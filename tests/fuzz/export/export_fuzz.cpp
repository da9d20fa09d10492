// Fuzzes the library through its 64 exports. An input is a sequence of
// steps: export calls with arbitrary arguments (handles valid, stale and
// made up, null pointers, every length, every record field), interleaved
// with what the bus does: frames of scripted slaves, answers or unasked,
// of any identifier, type and packet identifier, and scripted failures of
// the CAN library. Slaves wait a few milliseconds at most.
//
// Checked besides what AddressSanitizer and UBSan see: every result is a
// code the public header documents (or a CAN library status with bit 31),
// XCP_GetErrorText has a text for each, no call outlasts its timeout by
// far, and closing a channel removes it. Every input starts from a reset
// stand-in and leaves no channel open, so inputs are independent.
//
// ZXCP_FUZZ_TRACE=1 prints each step with the input bytes it consumed;
// ZXCP_FUZZ_WRITE_SEEDS=DIR writes the seed inputs to DIR and exits.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"
#include "fuzz_input.h"
#include "seeds.h"
#include "session.h"
#include "steps.h"

namespace zxcp::fuzz {

namespace {

using Clock = std::chrono::steady_clock;

// An input runs at most this many steps, so that it ends quickly.
constexpr std::size_t kMaxSteps = 64;
// A step taking longer than this hangs: the longest wait is kMaxTimeoutMs.
constexpr auto kStepLimit = std::chrono::seconds(2);

bool Tracing() {
  static const bool tracing = std::getenv("ZXCP_FUZZ_TRACE") != nullptr;
  return tracing;
}

void Trace(std::size_t step, const char* name, const uint8_t* from, const uint8_t* to,
           std::optional<ResultCode> result, Clock::duration took) {
  std::string bytes;
  for (const uint8_t* at = from; at < to; ++at) {
    std::array<char, 4> hex{};
    std::snprintf(hex.data(), hex.size(), "%02x ", *at);
    bytes += hex.data();
  }
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  std::fprintf(stderr, "%3zu %-34s %s-> %s (%.1f ms)\n", step, name, bytes.c_str(),
               result ? Hex(*result).c_str() : "-", ms);
}

void Step(Session& s, std::size_t number, const uint8_t* data) {
  const std::size_t from = s.In().Offset();
  const std::size_t step = s.In().Pick(kStepCount);
  const Clock::time_point start = Clock::now();
  const std::optional<ResultCode> result = RunStep(step, s);
  const Clock::duration took = Clock::now() - start;
  const char* name = StepName(step);
  if (Tracing()) Trace(number, name, data + from, data + s.In().Offset(), result, took);

  if (took > kStepLimit) Violated(std::string(name) + " did not return in time");
  if (!result) return;
  if (!IsDocumented(*result)) Violated(std::string(name) + " returned " + Hex(*result));
  s.Returned(*result);
}

void CheckTexts(const std::vector<ResultCode>& codes) {
  std::array<char, XCP_ERROR_TEXT_SIZE> text{};
  for (const ResultCode code : codes) {
    if (XCP_GetErrorText(code, text.data()) != XCP_ACK) {
      Violated("XCP_GetErrorText has no text for the returned " + Hex(code));
    }
  }
}

}  // namespace

}  // namespace zxcp::fuzz

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (const char* dir = std::getenv("ZXCP_FUZZ_WRITE_SEEDS")) {
    std::exit(zxcp::fuzz::WriteSeeds(dir) ? EXIT_SUCCESS : EXIT_FAILURE);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zxcp::fuzz;
  ZbSim_Reset();
  ZbSim_EnableLog(0);  // nothing reads it
  FuzzInput in(data, size);
  std::vector<ResultCode> codes;
  {
    Session session(in);
    for (std::size_t step = 0; step < kMaxSteps && !in.Empty(); ++step) {
      Step(session, step, data);
    }
    session.CloseChannels();
    codes = session.Codes();
  }  // detaches the scripted slaves
  // Without the scripted failures, which may refuse a text.
  ZbSim_Reset();
  CheckTexts(codes);
  return 0;
}
