// Test support of the simulated ECUs: a tester channel on the virtual bus
// that sends raw command frames and reads what the ECUs answer, a private
// state folder, and the library fixture that talks to the ECUs through the
// exports.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliSimECU.h"
#include "ZorliXCP.h"

namespace zsim::test {

using Bytes = std::vector<uint8_t>;

// Values the tests expect, written out rather than taken from the sim.
constexpr uint8_t kRes = 0xFF;
constexpr uint8_t kErr = 0xFE;
constexpr uint8_t kEv = 0xFD;
constexpr uint32_t kBroadcast = 0x100;
constexpr uint32_t CommandIdOf(unsigned ecu) { return 0x7E0 + 2 * (ecu - 1); }
constexpr uint32_t ResponseIdOf(unsigned ecu) { return 0x7E1 + 2 * (ecu - 1); }
constexpr auto kPatience = std::chrono::seconds(5);
constexpr auto kQuiet = std::chrono::milliseconds(60);

// A folder of this process for the ECUs' state, set as ZORLI_SIM_STATE.
const std::string& StateFolder();
// The file names of the OS seam of the tests.
std::string MakeTempFolder();
void SetEnvironment(const char* name, const char* value);
bool FileExists(const std::string& path);
std::string PathIn(const std::string& folder, const std::string& name);

struct Frame {
  uint32_t id = 0;
  uint8_t type = 0;
  Bytes data;  // the bytes the frame carries
};

// A raw-frame tester on CAN channel 0x7FF (FD-opened, so it reads both
// kinds) of bus 0, with the ECUs it started.
class SimRawTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kTester = 0x7FF;

  void SetUp() override;
  void TearDown() override;

  // Defaults of ECU `ecu` with the manual clock, so time moves by hand.
  static ZorliSimOptions Options(uint32_t ecu = 1);
  uint32_t Start(const ZorliSimOptions& options);

  // Sends a classic (or FD) frame carrying `packet` as it stands.
  void Send(uint32_t id, const Bytes& packet, bool fd = false, bool brs = false);
  // Sends a command to ECU `ecu` and returns the next frame on its response
  // identifier (fails the test if none comes).
  Frame Command(const Bytes& packet, unsigned ecu = 1, bool fd = false);
  // The next frame on `id`, waiting a few seconds at most.
  std::optional<Frame> Next(uint32_t id);
  // True if no frame on `id` comes within a short while.
  bool Silent(uint32_t id);
  // CONNECT (mode 0) and its positive response.
  Frame Connect(unsigned ecu = 1, bool fd = false);
  // The response's first `count` bytes.
  static Bytes Head(const Frame& frame, std::size_t count);

  uint32_t ecu_ = 0;  // handle of the first ECU started
  std::vector<uint32_t> started_;

 private:
  void Pump();
  std::deque<Frame> received_;
};

// Statistics of an ECU (fails the test on error).
ZorliSimStatistics StatsOf(uint32_t handle);

// The library against the simulated ECUs: CAN channel 1 of bus 0 opened
// through the exports, ECU 1 started with the given options and registered
// as a slave. TearDown closes everything.
class SimApiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts ECU `options.ecu` and registers it on `channel_`.
  uint32_t AddEcu(const ZorliSimOptions& options, uint32_t* slave);
  // Opens the channel (classic or FD) and starts ECU 1 with `options`.
  void Begin(const ZorliSimOptions& options, bool fd = false);
  // CONNECT through the exports; fails the test unless XCP_ACK. Keeps the
  // slave's MAX_CTO.
  void ConnectSlave(uint32_t slave);
  // Unlocks `resource` of the slave connected last with the key computed
  // here from the seed, in as many GET_SEED and UNLOCK calls as MAX_CTO
  // asks for.
  void Unlock(uint32_t slave, uint8_t resource);
  // Waits for a command-queue packet and returns its first bytes.
  Bytes NextCommandPacket(uint32_t slave, std::size_t count = 8);
  // Sends a command without a buffer and expects an error packet with `code`.
  void ExpectErrorPacket(uint32_t slave, uint8_t code, std::size_t count = 2);
  // Reads memory through the host interface.
  Bytes HostRead(uint32_t address, std::size_t length, uint32_t page = ZORLI_SIM_PAGE_XCP,
                 uint32_t ecu = 0);

  uint16_t channel_ = 0;
  uint32_t slave_ = 0;
  uint32_t ecu_ = 0;
  uint8_t response_[255] = {};
  std::size_t maxCto_ = 0;  // of the slave connected last
  bool open_ = false;
};

// Every timeout of a slave record: generous by default, since the end of a
// programming sequence stores the flash with a file sync, which a loaded
// machine (or a sanitizer build) can take a second or more for.
SlaveTimingConfig Timing(uint16_t t1 = 5000);
CanSlaveAddressing AddressingOf(unsigned ecu);

}  // namespace zsim::test
