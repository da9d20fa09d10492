// Loading and unloading the library: the registry comes with the load, and
// the unload closes every open channel in slot order before the poll timer
// stops.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"
#include "library_loader.h"

namespace zxcp::test {
namespace {

using InitializeFn = ResultCode(XCP_API*)(uint16_t*, uint16_t, uint32_t, uint32_t, uint32_t,
                                          uint32_t);
using InitializeFdFn = ResultCode(XCP_API*)(uint16_t*, uint16_t, uint32_t);
using UninitializeFn = ResultCode(XCP_API*)(uint16_t);
using AddSlaveFn = ResultCode(XCP_API*)(uint16_t, CanSlaveAddressing, SlaveTimingConfig, uint32_t*);

std::vector<ZbSimCall> CallsOf(uint32_t function) {
  std::vector<ZbSimCall> calls;
  for (uint32_t i = 0; i < ZbSim_CallCount(); ++i) {
    ZbSimCall call{};
    ZbSim_GetCall(i, &call);
    if (call.function == function) calls.push_back(call);
  }
  return calls;
}

TEST(Unload, ClosesChannelsInSlotOrderThenStopsPolling) {
  ZbSim_Reset();
  LoadedLibrary library(ZXCP_LIBRARY_FILE);
  ASSERT_TRUE(library.Loaded());
  const auto initialize = library.Get<InitializeFn>("XCP_InitializeCanChannel");
  const auto initializeFd = library.Get<InitializeFdFn>("XCP_InitializeCanChannelFD");
  const auto uninitialize = library.Get<UninitializeFn>("XCP_UninitializeChannel");
  const auto addSlave = library.Get<AddSlaveFn>("XCP_AddSlaveOnCAN");
  ASSERT_TRUE(initialize && initializeFd && uninitialize && addSlave);

  // Slots: 6 takes slot 0 after 3 left it; 5 is in slot 1, 4 in slot 2.
  uint16_t handle = 0;
  ASSERT_EQ(initialize(&handle, 3, 0, 0, 0, 0), XCP_ACK);
  ASSERT_EQ(initializeFd(&handle, 5, 0), XCP_ACK);
  ASSERT_EQ(initialize(&handle, 4, 0, 0, 0, 0), XCP_ACK);
  ASSERT_EQ(uninitialize(0x1003), XCP_ACK);
  ASSERT_EQ(initialize(&handle, 6, 0, 0, 0, 0), XCP_ACK);
  CanSlaveAddressing addressing{};
  addressing.responseId = 0x7E1;
  const SlaveTimingConfig timing{100, 100, 100, 100, 100, 100, 100, 0};
  uint32_t slave = 0;
  for (uint16_t channel : {0x1004, 0x1005, 0x1006}) {
    ASSERT_EQ(addSlave(channel, addressing, timing, &slave), XCP_ACK);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (CallsOf(kZbReadFD).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(CallsOf(kZbReadFD).empty()) << "the poll timer runs";

  ZbSim_ClearLog();
  library.Unload();
  const std::vector<ZbSimCall> closed = CallsOf(kZbUninitialize);
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_EQ(closed[0].channel, 6u);
  EXPECT_EQ(closed[1].channel, 5u);
  EXPECT_EQ(closed[2].channel, 4u);

  // Nothing reads any more.
  const uint32_t calls = ZbSim_CallCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ZbSim_CallCount(), calls);
}

TEST(Unload, LoadingAgainStartsAFreshRegistry) {
  ZbSim_Reset();
  for (int round = 0; round < 2; ++round) {
    LoadedLibrary library(ZXCP_LIBRARY_FILE);
    ASSERT_TRUE(library.Loaded());
    const auto initialize = library.Get<InitializeFn>("XCP_InitializeCanChannel");
    uint16_t handle = 0;
    // The previous unload closed the CAN channel, so it opens again.
    ASSERT_EQ(initialize(&handle, 9, 0, 0, 0, 0), XCP_ACK) << "round " << round;
    EXPECT_EQ(handle, 0x1009);
  }
}

}  // namespace
}  // namespace zxcp::test
