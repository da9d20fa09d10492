// The seed & key library: its standard interface, its refusals, and a key
// it computes unlocking a simulated ECU through the library.
#include "ZorliSeedKey.h"
#include "sim_fixture.h"

namespace zsim::test {
namespace {

TEST(SeedKeyLibrary, ComputesZorliXor) {
  uint8_t privileges = 0;
  ASSERT_EQ(XCP_GetAvailablePrivileges(&privileges), XcpSkExtFncAck);
  EXPECT_EQ(privileges, 0x15);
  uint8_t seed[255];
  for (int i = 0; i < 255; ++i) seed[i] = static_cast<uint8_t>(i * 37 + 11);
  uint8_t key[255] = {};
  uint8_t length = 255;
  ASSERT_EQ(XCP_ComputeKeyFromSeed(0x10, 255, seed, &length, key), XcpSkExtFncAck);
  EXPECT_EQ(length, 255);
  for (int i = 0; i < 255; ++i) {
    ASSERT_EQ(key[i], static_cast<uint8_t>(seed[i] ^ 0x5A ^ i)) << "byte " << i;
  }
}

TEST(SeedKeyLibrary, RefusesWhatItCannotDo) {
  uint8_t seed[4] = {1, 2, 3, 4};
  uint8_t key[4] = {};
  struct Case {
    uint8_t privilege;
    uint8_t seedLength;
    uint8_t keyRoom;
    uint32_t result;
  };
  for (const Case& c : {Case{0x08, 4, 4, XcpSkExtFncErrPrivilegeNotAvailable},
                        Case{0x11, 4, 4, XcpSkExtFncErrPrivilegeNotAvailable},
                        Case{0x00, 4, 4, XcpSkExtFncErrPrivilegeNotAvailable},
                        Case{0x01, 0, 4, XcpSkExtFncErrInvalidSeedLength},
                        Case{0x04, 4, 3, XcpSkExtFncErrUnsufficientKeyLength}}) {
    uint8_t room = c.keyRoom;
    EXPECT_EQ(XCP_ComputeKeyFromSeed(c.privilege, c.seedLength, seed, &room, key), c.result)
        << "privilege " << unsigned{c.privilege};
    EXPECT_EQ(room, c.keyRoom) << "nothing written";
  }
}

using SeedKeyUnlock = SimApiTest;

TEST_F(SeedKeyUnlock, ItsKeyUnlocksTheEcu) {
  ZorliSimOptions options{};
  ASSERT_EQ(ZorliSim_DefaultOptions(2, &options), ZORLI_SIM_OK);
  options.persistent = 0;
  options.protectedResources = ZORLI_SIM_RESOURCE_DAQ;
  options.seedLength = 6;
  Begin(options);
  ConnectSlave(slave_);
  ASSERT_EQ(XCP_GetSeed(slave_, 0, 0x04, response_, 8), XCP_ACK);
  ASSERT_EQ(response_[1], 6);
  uint8_t key[255] = {};
  uint8_t length = sizeof key;
  ASSERT_EQ(XCP_ComputeKeyFromSeed(0x04, 6, response_ + 2, &length, key), XcpSkExtFncAck);
  ASSERT_EQ(XCP_Unlock(slave_, length, key, response_, 8), XCP_ACK);
  EXPECT_EQ(response_[1], 0) << "nothing locked any more";
}

// A seed longer than a frame: GET_SEED for the rest, UNLOCK in parts.
TEST_F(SeedKeyUnlock, LongSeedsTakeSeveralCallsOfTheExports) {
  ZorliSimOptions options{};
  ASSERT_EQ(ZorliSim_DefaultOptions(3, &options), ZORLI_SIM_OK);
  options.persistent = 0;
  options.seedLength = 19;
  Begin(options);
  ConnectSlave(slave_);
  Unlock(slave_, 0x10);
  ASSERT_EQ(XCP_ProgramStart(slave_, response_, 8), XCP_ACK);
}

// On CAN FD a frame carries up to 62 bytes of the seed and of the key: the
// library sends min(remaining, MAX_CTO - 2) key bytes with each UNLOCK, and
// the ECU takes that many from each frame.
TEST_F(SeedKeyUnlock, OnCanFdKeysTakeFramesOf62Bytes) {
  ZorliSimOptions options{};
  ASSERT_EQ(ZorliSim_DefaultOptions(1, &options), ZORLI_SIM_OK);
  options.persistent = 0;
  options.seedLength = 100;
  Begin(options, true);
  ConnectSlave(slave_);
  ASSERT_EQ(maxCto_, 64u);
  const uint32_t before = StatsOf(ecu_).commands;
  Unlock(slave_, 0x10);
  EXPECT_EQ(StatsOf(ecu_).commands - before, 4u) << "two GET_SEED and two UNLOCK frames";
  ASSERT_EQ(XCP_ProgramStart(slave_, response_, 8), XCP_ACK);
}

}  // namespace
}  // namespace zsim::test
