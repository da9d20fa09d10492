// Freeing the library while it works: the poll timer ticks, a command waits
// for an answer that never comes, and the last reference is dropped by a
// thread other than the one that loaded it. After the unload no code of the
// library may run on any thread, or the process crashes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"
#include "library_loader.h"

namespace zxcp::test {
namespace {

using InitializeFn = ResultCode(XCP_API*)(uint16_t*, uint16_t, uint32_t, uint32_t, uint32_t,
                                          uint32_t);
using AddSlaveFn = ResultCode(XCP_API*)(uint16_t, CanSlaveAddressing, SlaveTimingConfig, uint32_t*);
using CommandFn = ResultCode(XCP_API*)(uint32_t, uint8_t*, uint8_t);
using ConnectFn = ResultCode(XCP_API*)(uint32_t, uint8_t, uint8_t*, uint8_t);

constexpr int kCycles = 300;
constexpr uint8_t kConnectCode = 0xFF;

bool ConnectWritten() {
  for (uint32_t i = 0; i < ZbSim_CallCount(); ++i) {
    ZbSimCall call{};
    if (ZbSim_GetCall(i, &call) == kZbStatusOk && call.function == kZbWrite &&
        call.frame.data[0] == kConnectCode) {
      return true;
    }
  }
  return false;
}
constexpr uint16_t kCanChannel = 2;
// Long enough that only the unload can end the waiting command.
constexpr uint16_t kNeverMs = 30000;

TEST(UnloadCycles, FreeingTheLastReferenceWhileACommandWaitsRunsNoCodeOfTheLibraryAfterwards) {
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    ZbSim_Reset();
    LoadedLibrary own(ZXCP_LIBRARY_FILE);
    ASSERT_TRUE(own.Loaded());
    const auto initialize = own.Get<InitializeFn>("XCP_InitializeCanChannel");
    const auto addSlave = own.Get<AddSlaveFn>("XCP_AddSlaveOnCAN");
    const auto getStatus = own.Get<CommandFn>("XCP_GetStatus");
    const auto connect = own.Get<ConnectFn>("XCP_Connect");
    ASSERT_TRUE(initialize && addSlave && getStatus && connect);

    uint16_t channel = 0;
    ASSERT_EQ(initialize(&channel, kCanChannel, 0, 0, 0, 0), XCP_ACK);
    CanSlaveAddressing addressing{};
    addressing.commandId = 0x7E0;
    addressing.responseId = 0x7E1;
    const SlaveTimingConfig timing{kNeverMs, kNeverMs, kNeverMs, kNeverMs,
                                   kNeverMs, kNeverMs, kNeverMs, 0};
    uint32_t slave = 0;
    ASSERT_EQ(addSlave(channel, addressing, timing, &slave), XCP_ACK);
    ASSERT_EQ(getStatus(slave, nullptr, 0), XCP_ACK);  // send-only: nothing waits

    std::atomic<ResultCode> waited{0};
    std::thread waiter([&] {
      uint8_t response[8];
      waited = connect(slave, 0, response, sizeof response);
    });
    // Probing with a command could make the CONNECT find the slave busy;
    // the call log shows its frame on the bus without touching the slave.
    while (!ConnectWritten()) std::this_thread::yield();

    // Another thread takes its own reference, which keeps the library
    // loaded past our unload; dropping it unloads the library under the
    // waiting command, from that thread.
    std::atomic<bool> ready{false};
    std::atomic<bool> held{false};
    std::atomic<bool> drop{false};
    std::thread holder([&] {
      LoadedLibrary reference(ZXCP_LIBRARY_FILE);
      held = reference.Loaded();
      ready = true;
      while (!drop) std::this_thread::yield();
    });
    while (!ready) std::this_thread::yield();
    EXPECT_TRUE(held.load());
    own.Unload();
    drop = true;
    holder.join();
    waiter.join();
    EXPECT_EQ(waited.load(), XCP_INVALID_HANDLE) << "the unload ends the waiting command";
  }
}

}  // namespace
}  // namespace zxcp::test
