// Scripted failures: every one of the nine functions returns the scripted
// status and does nothing else.
#include <array>
#include <cstring>

#include "standin_fixture.h"

namespace zbtest {
namespace {

constexpr uint32_t kChannel = 0x10;  // the scripted channel
constexpr uint32_t kPeer = 0x11;     // its partner on the bus
constexpr uint32_t kOtherChannel = 0x20;
constexpr uint8_t kPattern = 0xA5;
constexpr uint32_t kValueLength = 4;

const CanFrame kClassicFrame = Classic(0x123, 5);
const CanFdFrame kFdFrame = Fd(0x124, 14, kFd | kBitRateSwitch);

// The records that the calls fill; a scripted call leaves them as they are.
struct Records {
  CanFrame classic{};
  CanFdFrame fd{};
  std::array<uint8_t, 8> value{};
  std::array<char, kCanLibMaxTextLength> text{};

  Records() {
    std::memset(&classic, kPattern, sizeof classic);
    std::memset(&fd, kPattern, sizeof fd);
    value.fill(kPattern);
    std::memset(text.data(), kPattern, text.size());
  }
  bool Untouched() const {
    const Records fresh;
    return std::memcmp(this, &fresh, sizeof fresh) == 0;
  }
};

struct ScriptedFunction {
  const char* name;
  uint32_t function;
  void (*prepare)();  // after it, an unscripted call succeeds and has an effect
  uint32_t (*call)(uint32_t channel, Records& records);
  // Checks that the scene is still as prepared; calls the function unscripted.
  void (*expectNoEffect)();
};

void Nothing() {}
void OpenClassic() { ASSERT_EQ(Open(kChannel, Kind::kClassic), kOk); }
void ClassicPair() {
  ASSERT_EQ(Open(kChannel, Kind::kClassic), kOk);
  ASSERT_EQ(Open(kPeer, Kind::kClassic), kOk);
}
void FdPair() {
  ASSERT_EQ(Open(kChannel, Kind::kFd), kOk);
  ASSERT_EQ(Open(kPeer, Kind::kFd), kOk);
}
void ClassicFrameWaiting() {
  ClassicPair();
  ASSERT_EQ(WriteClassic(kPeer, kClassicFrame), kOk);
}
void FdFrameWaiting() {
  FdPair();
  ASSERT_EQ(WriteFd(kPeer, kFdFrame), kOk);
}

const ScriptedFunction kFunctions[] = {
    {"Initialize", kZbInitialize, Nothing,
     [](uint32_t channel, Records&) { return CanLibInitialize(channel, 1, 2, 3, 4); },
     [] { EXPECT_EQ(Open(kChannel, Kind::kClassic), kOk); }},
    {"Uninitialize", kZbUninitialize, OpenClassic,
     [](uint32_t channel, Records&) { return CanLibUninitialize(channel); },
     [] { EXPECT_EQ(CanLibUninitialize(kChannel), kOk); }},
    {"Read", kZbRead, ClassicFrameWaiting,
     [](uint32_t channel, Records& records) {
       return CanLibRead(channel, &records.classic, nullptr);
     },
     [] { EXPECT_EQ(Describe(DrainClassic(kChannel)), Describe(std::vector{kClassicFrame})); }},
    {"Write", kZbWrite, ClassicPair,
     [](uint32_t channel, Records&) { return WriteClassic(channel, kClassicFrame); },
     [] {
       EXPECT_TRUE(DrainClassic(kPeer).empty());
       EXPECT_EQ(WriteClassic(kChannel, kClassicFrame), kOk);
     }},
    {"GetValue", kZbGetValue, Nothing,
     [](uint32_t channel, Records& records) {
       return CanLibGetValue(channel, kCanLibParameterChannelAvailable, records.value.data(),
                             kValueLength);
     },
     [] {
       uint32_t value = 0;
       EXPECT_EQ(CanLibGetValue(kChannel, kCanLibParameterChannelAvailable, &value, kValueLength),
                 kOk);
     }},
    {"GetErrorText", kZbGetErrorText, Nothing,
     [](uint32_t, Records& records) {
       return CanLibGetErrorText(kOk, kCanLibLanguageEnglish, records.text.data());
     },
     [] {
       std::array<char, kCanLibMaxTextLength> text{};
       EXPECT_EQ(CanLibGetErrorText(kOk, kCanLibLanguageEnglish, text.data()), kOk);
     }},
    {"InitializeFD", kZbInitializeFD, Nothing,
     [](uint32_t channel, Records&) { return CanLibInitializeFD(channel, 5); },
     [] { EXPECT_EQ(Open(kChannel, Kind::kFd), kOk); }},
    {"ReadFD", kZbReadFD, FdFrameWaiting,
     [](uint32_t channel, Records& records) { return CanLibReadFD(channel, &records.fd, nullptr); },
     [] { EXPECT_EQ(Describe(DrainFd(kChannel)), Describe(std::vector{kFdFrame})); }},
    {"WriteFD", kZbWriteFD, FdPair,
     [](uint32_t channel, Records&) { return WriteFd(channel, kFdFrame); },
     [] {
       EXPECT_TRUE(DrainFd(kPeer).empty());
       EXPECT_EQ(WriteFd(kChannel, kFdFrame), kOk);
     }},
};

// CanLibGetErrorText has no channel; only scripts for every channel reach it.
bool HasChannel(const ScriptedFunction& f) { return f.function != kZbGetErrorText; }
uint32_t ScriptChannel(const ScriptedFunction& f) {
  return HasChannel(f) ? kChannel : kZbAnyChannel;
}

class ScriptTest : public StandinTest, public ::testing::WithParamInterface<ScriptedFunction> {};

TEST_P(ScriptTest, ScriptedCallsReturnTheStatusAndDoNothingElse) {
  const ScriptedFunction& f = GetParam();
  constexpr uint32_t kCalls = 2;
  // A plain fault, "empty" (also for functions that never give it), a wide value.
  for (uint32_t status : {0x10u, 0x20u, 0x7ABC0001u}) {
    ZbSim_Reset();
    f.prepare();
    ZbSim_FailNext(f.function, ScriptChannel(f), status, kCalls);
    Records records;
    for (uint32_t call = 0; call < kCalls; ++call) {
      EXPECT_EQ(f.call(kChannel, records), status) << std::hex << status;
    }
    EXPECT_TRUE(records.Untouched()) << std::hex << status;
    f.expectNoEffect();  // and the script has run out
  }
}

TEST_P(ScriptTest, ForeverLastsUntilRemoved) {
  const ScriptedFunction& f = GetParam();
  constexpr uint32_t kStatus = 0x7001;
  f.prepare();
  ZbSim_FailNext(f.function, ScriptChannel(f), kStatus, kZbForever);
  Records records;
  for (int call = 0; call < 5; ++call) EXPECT_EQ(f.call(kChannel, records), kStatus);
  ZbSim_FailNext(f.function, ScriptChannel(f), kStatus, 0);
  EXPECT_TRUE(records.Untouched());
  f.expectNoEffect();
}

class ChannelScriptTest : public ScriptTest {};

TEST_P(ChannelScriptTest, ChannelScriptComesBeforeAnyChannelScript) {
  const ScriptedFunction& f = GetParam();
  constexpr uint32_t kAny = 0x7002;
  constexpr uint32_t kMine = 0x7003;
  f.prepare();
  ZbSim_FailNext(f.function, kZbAnyChannel, kAny, kZbForever);
  ZbSim_FailNext(f.function, kChannel, kMine, 1);
  Records records;
  EXPECT_EQ(f.call(kChannel, records), kMine);
  EXPECT_EQ(f.call(kChannel, records), kAny);
  EXPECT_EQ(f.call(kOtherChannel, records), kAny);
  ZbSim_FailNext(f.function, kZbAnyChannel, kAny, 0);
  EXPECT_TRUE(records.Untouched());
  f.expectNoEffect();
}

std::vector<ScriptedFunction> FunctionsWithAChannel() {
  std::vector<ScriptedFunction> functions;
  for (const ScriptedFunction& f : kFunctions) {
    if (HasChannel(f)) functions.push_back(f);
  }
  return functions;
}

const auto kNameOf = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(NineFunctions, ScriptTest, ::testing::ValuesIn(kFunctions), kNameOf);
INSTANTIATE_TEST_SUITE_P(WithChannel, ChannelScriptTest,
                         ::testing::ValuesIn(FunctionsWithAChannel()), kNameOf);

}  // namespace
}  // namespace zbtest
