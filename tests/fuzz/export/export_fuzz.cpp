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
// ZXCP_FUZZ_TRACE=1 prints each step with the input bytes it consumed.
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
#include "export_actions.h"
#include "fuzz_input.h"
#include "session.h"

namespace zxcp::fuzz {

namespace {

using Clock = std::chrono::steady_clock;

// An input runs at most this many steps, so that it ends quickly.
constexpr std::size_t kMaxSteps = 64;
// A step taking longer than this hangs: the longest wait is kMaxTimeoutMs.
constexpr auto kStepLimit = std::chrono::seconds(2);
constexpr uint8_t kMaxSleepMs = 2;

// ---- What the bus does ------------------------------------------------

// Lets the poll timer dispatch what has arrived.
void Sleep(Session& s) {
  std::this_thread::sleep_for(std::chrono::milliseconds(s.In().Byte() % (kMaxSleepMs + 1)));
}

// The next frame that a scripted slave sees gets these frames as answer.
void ScriptAnswer(Session& s) {
  ScriptedNode& node = s.Node();
  ScriptedNode::Answer answer;
  answer.count = s.In().Pick(ScriptedNode::Answer::kMaxFrames + 1);
  for (std::size_t i = 0; i < answer.count; ++i) answer.frames[i] = s.Frame();
  node.Script(answer);
}

void NodeSend(Session& s) {
  ScriptedNode& node = s.Node();
  node.Send(s.Frame());
}

// A frame straight into a channel's receive queue.
void Deliver(Session& s) {
  const uint16_t canChannel = s.CanChannel();
  const CanFdFrame frame = s.Frame();
  ZbSim_Deliver(canChannel, &frame);
}

void FailNext(Session& s) {
  // The nine functions and a number that names none.
  constexpr std::array<uint32_t, 10> kFunctions{
      kZbInitialize,   kZbUninitialize, kZbRead,   kZbWrite,   kZbGetValue,
      kZbGetErrorText, kZbInitializeFD, kZbReadFD, kZbWriteFD, 3};
  constexpr uint8_t kSmallCounts = 4;  // 0 removes the script
  const uint32_t function = s.In().PickFrom(kFunctions);
  const uint32_t channel = s.In().Byte() < 0x40 ? kZbAnyChannel : s.CanChannel();
  const uint32_t status = s.In().PickFrom(kCanStatuses);
  const uint8_t count = s.In().Byte();
  ZbSim_FailNext(function, channel, status, count < 0xF0 ? count % kSmallCounts : kZbForever);
}

void ChannelBus(Session& s) {
  constexpr uint8_t kBuses = 3;  // the slaves' two and one without a slave
  const uint16_t canChannel = s.CanChannel();
  ZbSim_SetChannelBus(canChannel, s.In().Byte() % kBuses);
}

void ChannelAvailability(Session& s) {
  const uint16_t canChannel = s.CanChannel();
  ZbSim_SetChannelAvailability(canChannel, s.In().Byte());
}

struct BusAction {
  const char* name;
  void (*run)(Session&);
};

constexpr std::array<BusAction, 7> kBusActions{{
    {"sleep", &Sleep},
    {"script answer", &ScriptAnswer},
    {"node send", &NodeSend},
    {"deliver", &Deliver},
    {"fail next", &FailNext},
    {"channel bus", &ChannelBus},
    {"channel availability", &ChannelAvailability},
}};
static_assert(kExportCount + kBusActions.size() <= 256, "one input byte picks a step");

// ---- The steps ----------------------------------------------------------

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

void Step(Session& s, std::size_t step, const uint8_t* data) {
  const std::size_t from = s.In().Offset();
  const std::size_t index = s.In().Pick(kExportCount + kBusActions.size());
  const Clock::time_point start = Clock::now();
  const char* name = nullptr;
  std::optional<ResultCode> result;
  if (index < kExportCount) {
    name = kExportActions[index].name;
    result = kExportActions[index].run(s);
  } else {
    name = kBusActions[index - kExportCount].name;
    kBusActions[index - kExportCount].run(s);
  }
  const Clock::duration took = Clock::now() - start;
  if (Tracing()) Trace(step, name, data + from, data + s.In().Offset(), result, took);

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
