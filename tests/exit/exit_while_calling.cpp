// The process exits while twelve threads keep calling an export. The exit
// must neither crash nor hang: the unloading lets no new call in and waits
// for the calls inside before it destroys what they use. A CTest driver runs
// this program several times, since the moment of the exit varies.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"
#include "cpu_limit.h"

int main() {
  // Twelve threads on two processors: some are always preempted inside a
  // call, whatever the machine, so the exit meets them there.
  constexpr int kThreads = 12;
  zxcp::test::KeepToTwoProcessors();
  ZbSim_Reset();
  ZbSim_EnableLog(0);
  uint16_t channel = 0;
  uint32_t slave = 0;
  CanSlaveAddressing addressing{};
  addressing.commandId = 0x7E0;
  addressing.responseId = 0x7E1;
  const SlaveTimingConfig timing{5, 5, 5, 5, 5, 5, 5, 0};
  if (XCP_InitializeCanChannel(&channel, 1, 0, 0, 0, 0) != XCP_ACK ||
      XCP_AddSlaveOnCAN(channel, addressing, timing, &slave) != XCP_ACK) {
    std::puts("set-up failed");
    return EXIT_FAILURE;
  }
  std::atomic<int> running{0};
  for (int i = 0; i < kThreads; ++i) {
    std::thread([slave, &running, i] {
      ++running;
      uint8_t response[8];
      for (;;) {
        // Half wait for an answer that never comes, half only send.
        if (i % 2 == 0) {
          XCP_GetStatus(slave, response, sizeof response);
        } else {
          XCP_GetStatus(slave, nullptr, 0);
        }
      }
    }).detach();
  }
  while (running.load() < kThreads) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::puts("exiting while calls run");
  std::exit(EXIT_SUCCESS);
}
