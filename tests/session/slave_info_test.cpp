// Parsing what CONNECT, GET_STATUS, GET_COMM_MODE_INFO and PROGRAM_START
// report.
#include "session/slave_info.h"

#include <gtest/gtest.h>

namespace zxcp::session {
namespace {

Packet PacketOf(std::initializer_list<uint8_t> bytes) {
  Packet packet{};
  std::copy(bytes.begin(), bytes.end(), packet.begin());
  return packet;
}

TEST(SlaveInfo, ConnectFieldsAndGranularityCodes) {
  struct Case {
    uint8_t basic;
    uint8_t ag;
  };
  for (const Case c : {Case{0x00, 1}, Case{0x02, 2}, Case{0x04, 4}, Case{0x06, 1}}) {
    const ConnectInfo info = ParseConnect(PacketOf({0xFF, 0x15, c.basic, 8, 8, 0, 1, 1}));
    EXPECT_EQ(info.addressGranularity, c.ag) << int{c.basic};
  }
  const ConnectInfo motorola = ParseConnect(PacketOf({0xFF, 0x1D, 0xC1, 64, 0x01, 0x00, 1, 2}));
  EXPECT_TRUE(motorola.motorola);
  EXPECT_TRUE(motorola.slaveBlockMode);
  EXPECT_TRUE(motorola.commModeInfoAvailable);
  EXPECT_EQ(motorola.maxCto, 64);
  EXPECT_EQ(motorola.maxDto, 0x100);
  EXPECT_EQ(motorola.resources, 0x1D);
  EXPECT_EQ(motorola.transportVersion, 2);
  const ConnectInfo intel = ParseConnect(PacketOf({0xFF, 0, 0, 8, 0x01, 0x00}));
  EXPECT_EQ(intel.maxDto, 1);
  EXPECT_FALSE(intel.slaveBlockMode);
}

TEST(SlaveInfo, StatusCommModeAndProgramStart) {
  const StatusInfo status = ParseStatus(PacketOf({0xFF, 0x01, 0x10, 0x02, 0x12, 0x34}), true);
  EXPECT_EQ(status.protection, 0x10);
  EXPECT_EQ(status.sessionConfigurationId, 0x1234);
  const CommModeInfo mode = ParseCommModeInfo(PacketOf({0xFF, 0, 0x03, 0, 42, 7, 3, 0x10}));
  EXPECT_TRUE(mode.masterBlockMode);
  EXPECT_TRUE(mode.interleavedMode);
  EXPECT_EQ(mode.maxBs, 42);
  EXPECT_EQ(mode.minSt, 7);
  EXPECT_EQ(mode.queueSize, 3);
  const ProgramStartInfo program = ParseProgramStart(PacketOf({0xFF, 0, 0x41, 64, 16, 2, 0}));
  EXPECT_TRUE(program.masterBlockMode);
  EXPECT_TRUE(program.slaveBlockMode);
  EXPECT_FALSE(program.interleavedMode);
  EXPECT_EQ(program.maxCtoPgm, 64);
  EXPECT_EQ(program.maxBsPgm, 16);
  EXPECT_EQ(program.minStPgm, 2);
}

TEST(SlaveInfo, WordsInBothOrders) {
  const Packet packet = PacketOf({0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44});
  EXPECT_EQ(ReadU32(packet, 4, false), 0x44332211u);
  EXPECT_EQ(ReadU32(packet, 4, true), 0x11223344u);
  EXPECT_EQ(ReadU16(packet, 4, false), 0x2211);
  EXPECT_EQ(ReadU16(packet, 4, true), 0x1122);
}

}  // namespace
}  // namespace zxcp::session
