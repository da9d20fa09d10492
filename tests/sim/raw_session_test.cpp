// The simulated ECU with raw frames: what the library cannot send or check
// itself — commands before CONNECT, frame lengths, detection on the
// broadcast identifier, seed & key over several frames, and syntax errors.
#include <algorithm>
#include <ostream>
#include <string>

#include "sim_fixture.h"

namespace zsim::test {
namespace {

using SessionTest = SimRawTest;

TEST_F(SessionTest, CommandsBeforeConnectAreIgnored) {
  Start(Options());
  for (const uint8_t code : {0xFD, 0xFC, 0xF5, 0xD2, 0xC0}) {
    Send(CommandIdOf(1), {code, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(Silent(ResponseIdOf(1))) << "command 0x" << std::hex << unsigned{code};
  }
  EXPECT_EQ(StatsOf(ecu_).ignored, 5u);
  Connect();
  EXPECT_EQ(Head(Command({0xFD}), 1), Bytes{kRes});
}

struct ConnectCase {
  uint32_t order;
  uint32_t granularity;
  Bytes expected;  // RESOURCE, COMM_MODE_BASIC, MAX_CTO, MAX_DTO (2 bytes), versions
};

// The case's name in the test list, e.g. "motorola_ag4".
std::ostream& operator<<(std::ostream& out, const ConnectCase& c) {
  return out << (c.order == ZORLI_SIM_MOTOROLA ? "motorola" : "intel") << "_ag" << c.granularity;
}

class ConnectLayout : public SimRawTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectLayout, ReportsTheEcusFormat) {
  ZorliSimOptions options = Options();
  options.byteOrder = GetParam().order;
  options.granularity = GetParam().granularity;
  Start(options);
  const Frame answer = Connect();
  EXPECT_EQ(Bytes(answer.data.begin() + 1, answer.data.end()), GetParam().expected);
  EXPECT_EQ(answer.type, 0) << "a classic frame";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConnectLayout,
    ::testing::Values(ConnectCase{ZORLI_SIM_INTEL, 1, {0x15, 0xC0, 8, 8, 0, 1, 1}},
                      ConnectCase{ZORLI_SIM_MOTOROLA, 1, {0x15, 0xC1, 8, 0, 8, 1, 1}},
                      ConnectCase{ZORLI_SIM_INTEL, 2, {0x15, 0xC2, 8, 8, 0, 1, 1}},
                      ConnectCase{ZORLI_SIM_MOTOROLA, 4, {0x15, 0xC5, 8, 0, 8, 1, 1}}));

TEST_F(SessionTest, AnFdConnectOpensAnFdSessionAnsweredInFdFrames) {
  Start(Options());
  Send(CommandIdOf(1), {0xFF, 0x00}, true, true);
  const std::optional<Frame> answer = Next(ResponseIdOf(1));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, 0x0C) << "FD with bit-rate switch, as the command";
  EXPECT_EQ(answer->data, (Bytes{kRes, 0x15, 0xC0, 64, 64, 0, 1, 1}));
  // Classic frames are not this session's.
  Send(CommandIdOf(1), {0xFD});
  EXPECT_TRUE(Silent(ResponseIdOf(1)));
  Send(CommandIdOf(1), {0xFD}, true);
  const std::optional<Frame> status = Next(ResponseIdOf(1));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data.size(), 6u) << "an FD frame as long as the packet";
}

TEST_F(SessionTest, MaxDlcPadsEveryFrame) {
  ZorliSimOptions options = Options();
  options.maxDlc = 1;
  Start(options);
  Connect();
  const Frame answer = Command({0xFE});
  EXPECT_EQ(answer.data, (Bytes{kRes, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SessionTest, FramesCarryThePacketLengthWithoutMaxDlc) {
  Start(Options());
  Connect();
  EXPECT_EQ(Command({0xFC}).data, (Bytes{kErr, 0x00})) << "SYNCH";
  EXPECT_EQ(Command({0xFD}).data.size(), 6u) << "GET_STATUS";
}

TEST_F(SessionTest, ConnectWithAnUnknownModeIsIgnoredOrRefused) {
  Start(Options());
  Send(CommandIdOf(1), {0xFF, 0x02});
  EXPECT_TRUE(Silent(ResponseIdOf(1))) << "not connected: no answer";
  Connect();
  EXPECT_EQ(Command({0xFF, 0x02}).data, (Bytes{kErr, 0x22}));
  EXPECT_EQ(Command({0xFF, 0x01}).data.at(0), kRes) << "user-defined mode";
}

TEST_F(SessionTest, UnknownAndShortCommandsAreRefused) {
  Start(Options());
  Connect();
  EXPECT_EQ(Command({0xC0, 0x00}).data, (Bytes{kErr, 0x20}));
  EXPECT_EQ(Command({0xF6, 0, 0, 0}).data, (Bytes{kErr, 0x21})) << "SET_MTA without address";
  EXPECT_EQ(Command({0xF3, 0, 0, 0}).data, (Bytes{kErr, 0x21})) << "BUILD_CHECKSUM without size";
}

TEST_F(SessionTest, SlaveDetectionAnswersOnTheBroadcastIdentifierInAnyState) {
  ZorliSimOptions motorola = Options(3);
  motorola.byteOrder = ZORLI_SIM_MOTOROLA;
  Start(Options(1));
  Start(motorola);
  Send(kBroadcast, {0xF2, 0xFF, 0x58, 0x43, 0x50, 0x00});
  const std::optional<Frame> first = Next(ResponseIdOf(1));
  const std::optional<Frame> third = Next(ResponseIdOf(3));
  ASSERT_TRUE(first && third);
  EXPECT_EQ(first->data, (Bytes{kRes, 0x58, 0x43, 0x50, 0xE0, 0x07, 0, 0}));
  EXPECT_EQ(third->data, (Bytes{kRes, 0x58, 0x43, 0x50, 0, 0, 0x07, 0xE4}));
  // Mode 1 confirms by the inverse echo; a request without "XCP" is not one.
  Send(kBroadcast, {0xF2, 0xFF, 0x58, 0x43, 0x50, 0x01});
  const std::optional<Frame> inverse = Next(ResponseIdOf(1));
  ASSERT_TRUE(inverse);
  EXPECT_EQ(Head(*inverse, 4), (Bytes{kRes, 0xA7, 0xBC, 0xAF}));
  Send(kBroadcast, {0xF2, 0xFF, 0x58, 0x43, 0x51, 0x00});
  EXPECT_TRUE(Silent(ResponseIdOf(1)));
}

TEST_F(SessionTest, GetIdNamesTheEcuForUpload) {
  Start(Options(5));
  Connect(5);
  for (const uint8_t type : {0, 1}) {
    const Frame id = Command({0xFA, type}, 5);
    EXPECT_EQ(id.data, (Bytes{kRes, 0, 0, 0, 14, 0, 0, 0}));
    const Frame first = Command({0xF5, 14}, 5);
    const std::optional<Frame> second = Next(ResponseIdOf(5));
    ASSERT_TRUE(second);
    const std::string text(first.data.begin() + 1, first.data.end());
    EXPECT_EQ(text + std::string(second->data.begin() + 1, second->data.end()), "ZORLI-SIMECU-5");
  }
  EXPECT_EQ(Command({0xFA, 3}, 5).data, (Bytes{kRes, 0, 0, 0, 0, 0, 0, 0})) << "no URL";
}

// ---- Seed & key --------------------------------------------------------------

Bytes KeyOf(const Bytes& seed) {
  Bytes key(seed.size());
  for (std::size_t i = 0; i < seed.size(); ++i) {
    key[i] = static_cast<uint8_t>(seed[i] ^ 0x5A ^ static_cast<uint8_t>(i));
  }
  return key;
}

class SeedKeyTest : public SimRawTest {
 protected:
  // GET_SEED in as many frames as the seed needs.
  Bytes Seed(uint8_t resource) {
    Frame part = Command({0xF8, 0x00, resource});
    const std::size_t total = part.data.at(1);
    Bytes seed(part.data.begin() + 2, part.data.end());
    while (seed.size() < total) {
      part = Command({0xF8, 0x01, 0x00});
      EXPECT_EQ(part.data.at(1), total - seed.size()) << "the remaining length";
      seed.insert(seed.end(), part.data.begin() + 2, part.data.end());
    }
    return seed;
  }
  // UNLOCK in frames of six key bytes; the answer to the last one.
  Frame Key(const Bytes& key) {
    Frame answer;
    for (std::size_t sent = 0; sent < key.size(); sent += 6) {
      const std::size_t part = std::min<std::size_t>(key.size() - sent, 6);
      Bytes command(2 + part);
      command[0] = 0xF7;
      command[1] = static_cast<uint8_t>(key.size() - sent);
      std::copy_n(key.begin() + static_cast<std::ptrdiff_t>(sent), part, command.begin() + 2);
      answer = Command(command);
    }
    return answer;
  }
};

TEST_F(SeedKeyTest, LongSeedsAndKeysTakeSeveralFrames) {
  for (const uint32_t length : {1u, 6u, 7u, 19u, 255u}) {
    ZorliSimOptions options = Options();
    options.seedLength = length;
    options.protectedResources = ZORLI_SIM_RESOURCE_PGM | ZORLI_SIM_RESOURCE_DAQ;
    const uint32_t handle = Start(options);
    Connect();
    EXPECT_EQ(Command({0xFD}).data.at(2), 0x14) << "DAQ and PGM locked";
    const Bytes seed = Seed(0x10);
    ASSERT_EQ(seed.size(), length);
    EXPECT_EQ(Key(KeyOf(seed)).data, (Bytes{kRes, 0x04})) << "PGM unlocked, DAQ still locked";
    EXPECT_EQ(Command({0xD2}).data.at(0), kRes) << "PROGRAM_START";
    EXPECT_EQ(Command({0xDA}).data, (Bytes{kErr, 0x25})) << "DAQ locked";
    ASSERT_EQ(ZorliSim_Stop(handle), ZORLI_SIM_OK);
    ecu_ = 0;
  }
}

TEST_F(SeedKeyTest, AWrongKeyEndsTheSession) {
  Start(Options());
  Connect();
  Bytes key = KeyOf(Seed(0x10));
  key[3] ^= 1;
  EXPECT_EQ(Key(key).data, (Bytes{kErr, 0x25}));
  Send(CommandIdOf(1), {0xFD});
  EXPECT_TRUE(Silent(ResponseIdOf(1))) << "disconnected";
}

TEST_F(SeedKeyTest, SequenceAndRangeErrors) {
  ZorliSimOptions options = Options();
  options.seedLength = 10;
  Start(options);
  Connect();
  EXPECT_EQ(Command({0xF7, 4, 1, 2, 3, 4}).data, (Bytes{kErr, 0x29})) << "UNLOCK without a seed";
  EXPECT_EQ(Command({0xF8, 0x01, 0x00}).data, (Bytes{kErr, 0x29})) << "the rest before the start";
  EXPECT_EQ(Command({0xF8, 0x00, 0x11}).data, (Bytes{kErr, 0x22})) << "two resources";
  EXPECT_EQ(Command({0xF8, 0x00, 0x00}).data, (Bytes{kErr, 0x22})) << "no resource";
  EXPECT_EQ(Command({0xF8, 0x00, 0x01}).data, (Bytes{kRes, 0})) << "CAL/PAG is not protected";
  const Bytes seed = Seed(0x10);
  const Bytes key = KeyOf(seed);
  EXPECT_EQ(Command({0xF7, 10, key[0], key[1], key[2], key[3], key[4], key[5]}).data,
            (Bytes{kRes, 0x10}))
      << "the first part";
  EXPECT_EQ(Command({0xF7, 3, key[6], key[7], key[8]}).data, (Bytes{kErr, 0x29}))
      << "four bytes were to come";
}

TEST_F(SeedKeyTest, ProtectedCommandsAnswerAccessLocked) {
  ZorliSimOptions options = Options();
  options.protectedResources =
      ZORLI_SIM_RESOURCE_CAL_PAG | ZORLI_SIM_RESOURCE_DAQ | ZORLI_SIM_RESOURCE_PGM;
  Start(options);
  Connect();
  for (const uint8_t code : {0xF0, 0xEB, 0xE4, 0xE3, 0xD6, 0xD3, 0xD2, 0xCE, 0xC8}) {
    EXPECT_EQ(Command({code, 0, 0, 0, 0, 0, 0, 0}).data, (Bytes{kErr, 0x25}))
        << "command 0x" << std::hex << unsigned{code};
  }
  // Standard commands are never protected.
  EXPECT_EQ(Command({0xF4, 1, 0, 0, 0, 0, 0, 0x20}).data.at(0), kRes);
}

}  // namespace
}  // namespace zsim::test
