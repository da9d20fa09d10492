// The process exits while a thread waits in a command for a slave that never
// answers. The exit must neither hang nor crash: on Linux the unloading wakes
// the waiting call; on Windows the system ends the thread before the library
// is unloaded, and the unloading must not wait for it for ever.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"

int main() {
  ZbSim_Reset();
  uint16_t channel = 0;
  uint32_t slave = 0;
  CanSlaveAddressing addressing{};
  addressing.commandId = 0x7E0;
  addressing.responseId = 0x7E1;
  const SlaveTimingConfig timing{30000, 30000, 30000, 30000, 30000, 30000, 30000, 0};
  if (XCP_InitializeCanChannel(&channel, 1, 0, 0, 0, 0) != XCP_ACK ||
      XCP_AddSlaveOnCAN(channel, addressing, timing, &slave) != XCP_ACK) {
    std::puts("set-up failed");
    return EXIT_FAILURE;
  }
  std::thread([slave] {
    uint8_t response[8];
    XCP_Connect(slave, 0, response, sizeof response);
  }).detach();
  // Until the CONNECT frame is out and its call waits.
  while (ZbSim_CallCount() == 0 || XCP_GetStatus(slave, nullptr, 0) != XCP_ERR_CMD_BUSY) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::puts("exiting while a command waits");
  std::exit(EXIT_SUCCESS);
}
