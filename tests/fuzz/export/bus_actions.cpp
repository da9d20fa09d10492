#include "bus_actions.h"

#include <chrono>
#include <thread>

#include "ZorliBasicSim.h"

namespace zxcp::fuzz {

namespace {

constexpr uint8_t kMaxSleepMs = 2;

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
  constexpr uint32_t kNoFunction = 3;  // a number that names none of the nine
  constexpr std::array<uint32_t, 10> kFunctions{
      kZbInitialize,   kZbUninitialize, kZbRead,   kZbWrite,   kZbGetValue,
      kZbGetErrorText, kZbInitializeFD, kZbReadFD, kZbWriteFD, kNoFunction};
  constexpr uint8_t kAnyChannelChoices = 0x40;  // of 256: scripts for every channel
  constexpr uint8_t kSmallCounts = 4;           // 0 removes the script
  const uint32_t function = s.In().PickFrom(kFunctions);
  const uint32_t channel = s.In().Byte() < kAnyChannelChoices ? kZbAnyChannel : s.CanChannel();
  const uint32_t status = s.In().PickFrom(kCanStatuses);
  const uint8_t count = s.In().Byte();
  // Reads reporting frames for ever (status 0) keep the poll reading as
  // long as its bound per tick allows.
  ZbSim_FailNext(function, channel, status, count >= 0xF0 ? kZbForever : count % kSmallCounts);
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

}  // namespace

const std::array<BusAction, kBusActionCount> kBusActions{{
    {"sleep", &Sleep},
    {"script answer", &ScriptAnswer},
    {"node send", &NodeSend},
    {"deliver", &Deliver},
    {"fail next", &FailNext},
    {"channel bus", &ChannelBus},
    {"channel availability", &ChannelAvailability},
}};

}  // namespace zxcp::fuzz
