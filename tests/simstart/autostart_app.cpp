// An application that knows nothing of the simulator: it uses the library's
// exports alone. Run with ZORLI_SIM set, it finds simulated ECUs on the bus;
// without, it finds none.
//   autostart_app none       no ECU answers
//   autostart_app ecus ECU   ECU (from ZORLI_SIM=ecus=N) answers, Intel
//   autostart_app file ECU   ECU (from the configuration file) answers, Motorola
#include <cstdio>
#include <cstring>
#include <string>

#include "ZorliXCP.h"

namespace {

constexpr uint16_t kCanChannel = 1;

int Fail(const char* what) {
  std::printf("FAILED: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage");
  const std::string expect = argv[1];
  const unsigned ecu = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  uint16_t channel = 0;
  if (XCP_InitializeCanChannel(&channel, kCanChannel, 0, 0, 0, 0) != XCP_ACK) {
    return Fail("open the channel");
  }
  CanSlaveAddressing addressing = {0x100, 0x7E0u + 2 * (ecu - 1), 0x7E1u + 2 * (ecu - 1), 0, {0}};
  SlaveTimingConfig timing = {300, 300, 300, 300, 300, 300, 300, 0};
  uint32_t slave = 0;
  if (XCP_AddSlaveOnCAN(channel, addressing, timing, &slave) != XCP_ACK) return Fail("add");
  uint8_t response[8] = {0};
  const ResultCode connected = XCP_Connect(slave, 0, response, sizeof response);
  int result = 0;
  if (expect == "none") {
    if (connected != XCP_TIMEOUT) result = Fail("an ECU answered without ZORLI_SIM");
  } else if (connected != XCP_ACK) {
    result = Fail("no ECU answered");
  } else if ((response[2] & 1) != (expect == "file" ? 1 : 0)) {
    result = Fail("the ECU's byte order");
  } else if (XCP_GetIdentification(slave, 1, response, sizeof response) != XCP_ACK ||
             XCP_Upload(slave, 7, response, sizeof response) != XCP_ACK ||
             std::memcmp(response + 1, "ZORLI-S", 7) != 0) {
    result = Fail("the ECU's name");
  }
  XCP_UninitializeChannel(channel);
  if (result == 0) std::printf("passed: %s\n", expect.c_str());
  return result;
}
