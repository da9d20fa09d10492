// Connection and status commands through the exports, and the frame layout
// and caller checks of every connection and memory command.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "ZorliXCP.h"
#include "sim_slave.h"

namespace zxcp::test {
namespace {

using Call = std::function<ResultCode(uint32_t slave, uint8_t* response, uint8_t length)>;

// One command: how to call it and the whole frame it sends (8 bytes on
// classic CAN) to an Intel and to a Motorola slave (empty: as to Intel).
struct FrameCase {
  const char* name;
  Call call;
  Bytes intel;
  Bytes motorola;
  uint32_t id = kCommandId;
};

std::array<uint8_t, 10> key{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
std::array<uint8_t, 6> slaveIdParameters{'X', 'C', 'P', 0x00};
std::array<uint8_t, 2> daqList5{0x05, 0x00};
std::array<uint8_t, 6> setDaqId{0x05, 0x00, 0x21, 0x03, 0x00, 0x00};
std::array<uint8_t, 2> userParameters{0xAA, 0xBB};

const FrameCase kFrames[] = {
    {"Connect0",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_Connect(s, 0, r, n); },
     {0xFF, 0x00, 0, 0, 0, 0, 0, 0},
     {}},
    {"Connect1",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_Connect(s, 1, r, n); },
     {0xFF, 0x01, 0, 0, 0, 0, 0, 0},
     {}},
    {"Disconnect", XCP_Disconnect, {0xFE, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"GetStatus", XCP_GetStatus, {0xFD, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"Synchronize", XCP_Synchronize, {0xFC, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"GetCommunicationMode", XCP_GetCommunicationMode, {0xFB, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"GetIdentification",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_GetIdentification(s, 0x04, r, n); },
     {0xFA, 0x04, 0, 0, 0, 0, 0, 0},
     {}},
    {"SetRequest",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_SetRequest(s, 0x01, 0x1234, r, n); },
     {0xF9, 0x01, 0x34, 0x12, 0, 0, 0, 0},
     {0xF9, 0x01, 0x12, 0x34, 0, 0, 0, 0}},
    {"GetSeed",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_GetSeed(s, 0x00, 0x04, r, n); },
     {0xF8, 0x00, 0x04, 0, 0, 0, 0, 0},
     {}},
    {"UnlockKey0",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_Unlock(s, 0, key.data(), r, n); },
     {0xF7, 0x00, 0, 0, 0, 0, 0, 0},
     {}},
    {"UnlockKey6",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_Unlock(s, 6, key.data(), r, n); },
     {0xF7, 0x06, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5},
     {}},
    {"UnlockKey10",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_Unlock(s, 10, key.data(), r, n); },
     {0xF7, 0x0A, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5},
     {}},
    {"SetMemoryTransferAddress",
     [](uint32_t s, uint8_t* r, uint8_t n) {
       return XCP_SetMemoryTransferAddress(s, 0x01, 0x12345678, r, n);
     },
     {0xF6, 0x00, 0x00, 0x01, 0x78, 0x56, 0x34, 0x12},
     {0xF6, 0x00, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78}},
    {"Upload",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_Upload(s, 7, r, n); },
     {0xF5, 0x07, 0, 0, 0, 0, 0, 0},
     {}},
    {"ShortUpload",
     [](uint32_t s, uint8_t* r, uint8_t n) {
       return XCP_ShortUpload(s, 4, 0x02, 0x11223344, r, n);
     },
     {0xF4, 0x04, 0x00, 0x02, 0x44, 0x33, 0x22, 0x11},
     {0xF4, 0x04, 0x00, 0x02, 0x11, 0x22, 0x33, 0x44}},
    {"BuildChecksum",
     [](uint32_t s, uint8_t* r, uint8_t n) { return XCP_BuildChecksum(s, 256, r, n); },
     {0xF3, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
     {0xF3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
    {"GetSlaveId",
     [](uint32_t s, uint8_t* r, uint8_t n) {
       return XCP_TransportLayerCommand(s, kGetSlaveId, slaveIdParameters.data(), 4, r, n);
     },
     {0xF2, 0xFF, 'X', 'C', 'P', 0x00, 0, 0},
     {},
     kBroadcastId},
    {"GetDaqId",
     [](uint32_t s, uint8_t* r, uint8_t n) {
       return XCP_TransportLayerCommand(s, kGetDaqId, daqList5.data(), 2, r, n);
     },
     {0xF2, 0xFE, 0x05, 0x00, 0, 0, 0, 0},
     {}},
    {"SetDaqId",
     [](uint32_t s, uint8_t* r, uint8_t n) {
       return XCP_TransportLayerCommand(s, kSetDaqId, setDaqId.data(), 6, r, n);
     },
     {0xF2, 0xFD, 0x05, 0x00, 0x21, 0x03, 0x00, 0x00},
     {}},
    {"UserCommand",
     [](uint32_t s, uint8_t* r, uint8_t n) {
       return XCP_UserCommand(s, 0x01, userParameters.data(), 2, r, n);
     },
     {0xF1, 0x01, 0xAA, 0xBB, 0x00, 0x00, 0x00, 0x00},
     {}},
};

void PrintTo(const FrameCase& command, std::ostream* os) { *os << command.name; }

class CommandFrames : public XcpApiTest,
                      public ::testing::WithParamInterface<std::tuple<FrameCase, uint8_t>> {};

TEST_P(CommandFrames, AreLaidOutInTheSlavesByteOrder) {
  const auto& [command, commMode] = GetParam();
  ConnectWith(commMode);
  node_->Answer(0xFF, {0xFF, 0x00, commMode, 8, 8, 8, 1, 1});  // CONNECT keeps the values
  std::array<uint8_t, 8> response{};
  ASSERT_EQ(command.call(slave_, response.data(), 8), XCP_ACK);
  const BusFrame frame = node_->LastCommand();
  EXPECT_EQ(frame.id, command.id);
  const Bytes& expected =
      commMode == kMotorola && !command.motorola.empty() ? command.motorola : command.intel;
  EXPECT_EQ(frame.data, expected);
  EXPECT_EQ(response[0], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(ConnectionAndMemory, CommandFrames,
                         ::testing::Combine(::testing::ValuesIn(kFrames),
                                            ::testing::Values(kIntel, kMotorola)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == kMotorola ? "Motorola" : "Intel");
                         });

class ConnectionTest : public XcpApiTest {
 protected:
  // A timing record whose timeouts are all long but the given ones.
  static SlaveTimingConfig LongTimingWith(uint16_t SlaveTimingConfig::*shortOne) {
    SlaveTimingConfig timing = Timing(kLongMs, kLongMs);
    timing.*shortOne = kShortMs;
    return timing;
  }

  // The byte order as SET_REQUEST lays out its two-byte field.
  bool SendsMotorola() {
    EXPECT_EQ(XCP_SetRequest(slave_, 0x01, 0x1234, nullptr, 0), XCP_ACK);
    return LastCommandBytes(3) == Bytes{0x01, 0x12, 0x34};
  }

  // AG as the UPLOAD checks see it with MAX_CTO 8, without sending: the
  // largest one-frame read of (8 - AG) / AG elements with a buffer one byte
  // short is refused as too small, one element more as a block.
  void ExpectGranularity(uint8_t ag) {
    const auto oneFrame = static_cast<uint8_t>((8 - ag) / ag);
    std::array<uint8_t, 255> buffer{};
    EXPECT_EQ(XCP_Upload(slave_, oneFrame + 1, buffer.data(), 255), XCP_INVALID_PARAMETER);
    EXPECT_EQ(XCP_Upload(slave_, oneFrame, buffer.data(), static_cast<uint8_t>(oneFrame * ag - 1)),
              XCP_BUFFER_TOO_SMALL);
    EXPECT_EQ(node_->CommandCount(), 0u);
  }

  // MAX_DTO as the data queue's dequeue sees it (queue empty).
  void ExpectMaxDto(uint8_t maxDto) {
    std::array<uint8_t, 255> buffer{};
    if (maxDto > 0) {
      EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_DATA_QUEUE, buffer.data(),
                                  static_cast<uint16_t>(maxDto - 1)),
                XCP_INVALID_PARAMETER);
    }
    EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_DATA_QUEUE, buffer.data(), maxDto), XCP_QUEUE_EMPTY);
  }

  // The number of response bytes that a synchronous command copies now.
  std::size_t CopiedBytes() {
    node_->Answer(0xFD, {0xFF, 1, 2, 3, 4, 5, 6, 7});
    std::array<uint8_t, 255> buffer{};
    buffer.fill(kUntouched);
    EXPECT_EQ(XCP_GetStatus(slave_, buffer.data(), 255), XCP_ACK);
    const auto firstUntouched =
        std::find_if(buffer.rbegin(), buffer.rend(), [](uint8_t b) { return b != kUntouched; });
    return static_cast<std::size_t>(buffer.rend() - firstUntouched);
  }
};

TEST_F(ConnectionTest, EveryCommandChecksHandleThenBufferThenBusy) {
  UseTiming(Timing(kLongMs));
  std::array<uint8_t, 8> response{};
  for (const FrameCase& command : kFrames) {
    EXPECT_EQ(command.call(slave_ + 1, response.data(), 0), XCP_INVALID_HANDLE) << command.name;
  }
  BeginBusy();
  node_->ClearCommands();
  for (const FrameCase& command : kFrames) {
    EXPECT_EQ(command.call(slave_, response.data(), 0), XCP_BUFFER_TOO_SMALL) << command.name;
    EXPECT_EQ(command.call(slave_, response.data(), 8), XCP_ERR_CMD_BUSY) << command.name;
  }
  EXPECT_EQ(node_->CommandCount(), 0u);
  EXPECT_EQ(EndBusy(), XCP_ACK);
}

struct CommModeCase {
  uint8_t commModeBasic;
  bool motorola;
  uint8_t ag;
};

class ConnectCommMode : public ConnectionTest,
                        public ::testing::WithParamInterface<CommModeCase> {};

TEST_P(ConnectCommMode, RecordsByteOrderAndGranularity) {
  ConnectWith(GetParam().commModeBasic);
  ExpectGranularity(GetParam().ag);
  EXPECT_EQ(SendsMotorola(), GetParam().motorola);
}

INSTANTIATE_TEST_SUITE_P(
    Connection, ConnectCommMode,
    ::testing::Values(CommModeCase{0x00, false, 1}, CommModeCase{0x01, true, 1},
                      CommModeCase{0x02, false, 2}, CommModeCase{0x04, false, 4},
                      CommModeCase{0x06, false, 1}, CommModeCase{0x80, false, 1}));

struct MaxDtoCase {
  bool fd;
  uint8_t commModeBasic;
  uint8_t byte4;
  uint8_t byte5;
  uint8_t maxDto;  // as recorded: within 1 .. the frame's 8 or 64 bytes
};

class ConnectMaxDto : public ConnectionTest, public ::testing::WithParamInterface<MaxDtoCase> {};

TEST_P(ConnectMaxDto, TakesTheLessSignificantByteInTheSlavesOrder) {
  const MaxDtoCase& c = GetParam();
  if (c.fd) UseFd();
  node_->AnswerNext({0xFF, 0x00, c.commModeBasic, 8, c.byte4, c.byte5, 1, 1});
  ASSERT_EQ(XCP_Connect(slave_, 0, nullptr, 0), XCP_ACK);
  ExpectMaxDto(c.maxDto);
}

// A MAX_DTO of 0 (a slave that writes its MAX_DTO in the wrong byte order)
// counts as the frame size, and one beyond the frame is cut to it: a DAQ
// packet is never dequeued as 0 bytes.
INSTANTIATE_TEST_SUITE_P(Connection, ConnectMaxDto,
                         ::testing::Values(MaxDtoCase{true, kIntel, 0x40, 0x00, 64},
                                           MaxDtoCase{true, kMotorola, 0x00, 0x40, 64},
                                           MaxDtoCase{true, kIntel, 0x00, 0x01, 64},
                                           MaxDtoCase{true, kMotorola, 0x01, 0x00, 64},
                                           MaxDtoCase{true, kIntel, 0x20, 0x01, 32},
                                           MaxDtoCase{false, kIntel, 0x06, 0x00, 6},
                                           MaxDtoCase{false, kIntel, 0x40, 0x00, 8},
                                           MaxDtoCase{false, kIntel, 0x00, 0x01, 8},
                                           MaxDtoCase{false, kMotorola, 0x01, 0x00, 8}));

struct CopyCase {
  bool fd;
  uint8_t maxCto;
  std::size_t copied;
};

class ConnectMaxCto : public ConnectionTest, public ::testing::WithParamInterface<CopyCase> {};

// MAX_CTO is recorded within what the channel's frames carry, 0 counting as
// the frame size; every copy to the caller follows it.
TEST_P(ConnectMaxCto, BoundsEveryCopyToTheCaller) {
  if (GetParam().fd) UseFd();
  ConnectWith(kIntel, GetParam().maxCto);
  EXPECT_EQ(CopiedBytes(), GetParam().copied);
}

INSTANTIATE_TEST_SUITE_P(Connection, ConnectMaxCto,
                         ::testing::Values(CopyCase{false, 8, 8}, CopyCase{false, 3, 3},
                                           CopyCase{false, 20, 8}, CopyCase{false, 255, 8},
                                           CopyCase{false, 0, 8}, CopyCase{true, 8, 8},
                                           CopyCase{true, 20, 20}, CopyCase{true, 255, 64},
                                           CopyCase{true, 0, 64}));

// On CAN FD a classic answer frame carries 8 bytes; beyond them the copy of
// MAX_CTO bytes holds the zeros of the response area, and never more than
// 64 bytes reach the caller.
TEST_F(ConnectionTest, CopyBeyondTheFrameHoldsZeros) {
  UseFd();
  ConnectWith(kIntel, 255);
  node_->Answer(0xFD, {0xFF, 1, 2, 3, 4, 5, 6, 7});
  std::array<uint8_t, 255> buffer{};
  buffer.fill(kUntouched);
  ASSERT_EQ(XCP_GetStatus(slave_, buffer.data(), 255), XCP_ACK);
  EXPECT_TRUE(
      std::all_of(buffer.begin() + 8, buffer.begin() + 64, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(
      std::all_of(buffer.begin() + 64, buffer.end(), [](uint8_t b) { return b == kUntouched; }));
}

// A MAX_CTO of 0 or beyond the frame would give every later command frame
// length code 0 and leave the slave unreachable until DISCONNECT; recorded
// as the frame size, commands keep working, and so does the next CONNECT.
TEST_F(ConnectionTest, ConnectWithMaxCtoOutsideTheFrameKeepsTheSlaveReachable) {
  for (const uint8_t maxCto : {0, 9, 255}) {
    ConnectWith(kIntel, maxCto);
    ASSERT_EQ(XCP_GetStatus(slave_, nullptr, 0), XCP_ACK) << int{maxCto};
    EXPECT_EQ(node_->LastCommand().data, (Bytes{0xFD, 0, 0, 0, 0, 0, 0, 0})) << int{maxCto};
    std::array<uint8_t, 8> response{};
    EXPECT_EQ(XCP_Connect(slave_, 0, response.data(), 8), XCP_ACK) << int{maxCto};
    EXPECT_EQ(node_->LastCommand().data, (Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0})) << int{maxCto};
    SyncReceive();
    while (XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, response.data(), 8) == XCP_ACK) {
    }
  }
}

TEST_F(ConnectionTest, ConnectCopiesAsManyBytesAsAsked) {
  node_->AnswerNext({0xFF, 0x15, kMotorola, 8, 0x00, 0x08, 1, 1});
  std::array<uint8_t, 8> buffer{};
  buffer.fill(kUntouched);
  ASSERT_EQ(XCP_Connect(slave_, 0, buffer.data(), 3), XCP_ACK);
  EXPECT_EQ(
      Bytes(buffer.begin(), buffer.end()),
      (Bytes{0xFF, 0x15, kMotorola, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}));
}

TEST_F(ConnectionTest, ConnectWithoutBufferWaitsAndQueuesTheResponse) {
  const Bytes answer{0xFF, 0x15, kMotorola, 8, 0x00, 0x08, 1, 1};
  node_->AnswerNext(answer);
  ASSERT_EQ(XCP_Connect(slave_, 0, nullptr, 0), XCP_ACK);
  std::array<uint8_t, 8> packet{};
  ASSERT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, packet.data(), 8), XCP_ACK);
  EXPECT_EQ(Bytes(packet.begin(), packet.end()), answer);
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, packet.data(), 8), XCP_QUEUE_EMPTY);
  EXPECT_TRUE(SendsMotorola());
}

// The response area holds the MAX_CTO bytes in force before the CONNECT.
TEST_F(ConnectionTest, ConnectReadsTheResponseWithThePreviousMaxCto) {
  UseFd();
  node_->AnswerNext({0xFF, 0x00, kIntel, 12, 0x08, 0x00, 1, 1, 0xC1, 0xC2, 0xC3, 0xC4});
  ASSERT_EQ(XCP_Connect(slave_, 0, nullptr, 0), XCP_ACK);
  std::array<uint8_t, 12> packet{};
  ASSERT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, packet.data(), 12), XCP_ACK);
  EXPECT_EQ(Bytes(packet.begin(), packet.end()),
            (Bytes{0xFF, 0x00, kIntel, 12, 0x08, 0x00, 1, 1, 0, 0, 0, 0}));
}

TEST_F(ConnectionTest, ConnectTimeoutRecordsAndQueuesNothing) {
  UseTiming(Timing(kShortMs));
  ConnectWith(kMotorola);
  node_->SetSilent(true);
  EXPECT_EQ(XCP_Connect(slave_, 0, nullptr, 0), XCP_TIMEOUT);
  std::array<uint8_t, 8> packet{};
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, packet.data(), 8), XCP_QUEUE_EMPTY);
  node_->SetSilent(false);
  EXPECT_TRUE(SendsMotorola());
}

struct ConnectTimeoutCase {
  uint8_t mode;
  uint16_t SlaveTimingConfig::*timeout;
};

class ConnectTimeout : public ConnectionTest,
                       public ::testing::WithParamInterface<ConnectTimeoutCase> {};

// Only the timeout that the mode selects is short; waiting on another one
// would outlast the deadline.
TEST_P(ConnectTimeout, FollowsTheMode) {
  UseTiming(LongTimingWith(GetParam().timeout));
  node_->SetSilent(true);
  std::array<uint8_t, 8> response{};
  EXPECT_EQ(
      CallWithinDeadline([&] { return XCP_Connect(slave_, GetParam().mode, response.data(), 8); }),
      XCP_TIMEOUT);
}

INSTANTIATE_TEST_SUITE_P(Connection, ConnectTimeout,
                         ::testing::Values(ConnectTimeoutCase{0, &SlaveTimingConfig::T1},
                                           ConnectTimeoutCase{1, &SlaveTimingConfig::T6},
                                           ConnectTimeoutCase{0x80, &SlaveTimingConfig::T6}));

class DisconnectUnanswered : public ConnectionTest,
                             public ::testing::WithParamInterface<bool /* with buffer */> {};

TEST_P(DisconnectUnanswered, ResetsEverythingTheSlaveReported) {
  UseTiming(Timing(kShortMs));
  ConnectWith(kAg4 | kMotorola, 20, 32);
  node_->AnswerNext({0xFF, 0, 0, 0, 0x00, 0x00, 0x03, 0x21});
  std::array<uint8_t, 255> buffer{};
  ASSERT_EQ(XCP_TransportLayerCommand(slave_, kGetDaqId, daqList5.data(), 2, buffer.data(), 8),
            XCP_ACK);
  node_->Send({0x00, 0xD0}, kDaqId);
  ASSERT_EQ(DequeueWithin(XCP_DATA_QUEUE, buffer.data(), 32), XCP_ACK);

  node_->SetSilent(true);
  const bool withBuffer = GetParam();
  EXPECT_EQ(XCP_Disconnect(slave_, withBuffer ? buffer.data() : nullptr, withBuffer ? 8 : 0),
            withBuffer ? XCP_TIMEOUT : XCP_ACK);
  node_->SetSilent(false);
  node_->ClearCommands();

  ExpectGranularity(1);
  ExpectMaxDto(8);
  EXPECT_EQ(CopiedBytes(), 8u);
  EXPECT_FALSE(SendsMotorola());
  node_->Send({0x00, 0xD1}, kDaqId);  // no longer a DAQ identifier of the slave
  SyncReceive();
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_DATA_QUEUE, buffer.data(), 8), XCP_QUEUE_EMPTY);
}

INSTANTIATE_TEST_SUITE_P(Connection, DisconnectUnanswered, ::testing::Bool());

TEST_F(ConnectionTest, DisconnectWhileBusyResetsNothing) {
  UseTiming(Timing(kLongMs));
  ConnectWith(kMotorola);
  BeginBusy();
  std::array<uint8_t, 8> response{};
  EXPECT_EQ(XCP_Disconnect(slave_, response.data(), 8), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(XCP_Disconnect(slave_, nullptr, 0), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(EndBusy(), XCP_ACK);
  EXPECT_TRUE(SendsMotorola());
}

// Another thread's commands start and end all the time, so DISCONNECTs meet
// commands in progress, some of them begun after their own busy test. Such a DISCONNECT is
// refused as busy and must leave the negotiated values as they were: the
// decision and the reset are one step. MAX_DTO 4 shows them without a
// command (a 4-byte dequeue is refused once MAX_DTO is back at 8).
TEST_F(ConnectionTest, DisconnectRacingAnotherThreadsCommandResetsOnlyWhenItGoesOut) {
  constexpr uint8_t kSmallMaxDto = 4;
  constexpr int kRounds = 3000;
  node_->Answer(0xFF, {0xFF, 0x00, kIntel, 8, kSmallMaxDto, 0x00, 0x01, 0x01});
  // DISCONNECT goes out without a buffer: its answer, arriving late, could
  // pass for a CONNECT's, so there is none.
  node_->Answer(0xFE, {});
  const auto connect = [&] {
    std::array<uint8_t, 8> response{};
    ResultCode result = XCP_ERR_CMD_BUSY;
    while (result == XCP_ERR_CMD_BUSY) result = XCP_Connect(slave_, 0, response.data(), 8);
    return result;
  };
  ASSERT_EQ(connect(), XCP_ACK);

  struct Commanding {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Commanding() {
      stop = true;
      thread.join();
    }
  } other;
  other.thread = std::thread([&] {
    std::array<uint8_t, 8> status{};
    while (!other.stop) XCP_GetStatus(slave_, status.data(), 8);
  });
  std::array<uint8_t, 8> packet{};
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    const ResultCode result = XCP_Disconnect(slave_, nullptr, 0);
    if (result == XCP_ERR_CMD_BUSY) {
      ++refused;
      ASSERT_EQ(XCP_DequeuePacket(slave_, XCP_DATA_QUEUE, packet.data(), kSmallMaxDto),
                XCP_QUEUE_EMPTY)
          << "a DISCONNECT refused as busy reset the negotiated values (round " << round << ")";
    } else {
      ASSERT_EQ(result, XCP_ACK);
      ASSERT_EQ(connect(), XCP_ACK);
    }
  }
  EXPECT_GT(refused, 0) << "no DISCONNECT met the other thread's command";
}

TEST_F(ConnectionTest, DisconnectCopiesAtMostEightBytes) {
  ConnectWith(kIntel, 64);
  node_->Answer(0xFE, {0xFF, 1, 2, 3, 4, 5, 6, 7});
  std::array<uint8_t, 255> buffer{};
  buffer.fill(kUntouched);
  ASSERT_EQ(XCP_Disconnect(slave_, buffer.data(), 255), XCP_ACK);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 9),
            (Bytes{0xFF, 1, 2, 3, 4, 5, 6, 7, kUntouched}));
}

TEST_F(ConnectionTest, SendOnlyCommandQueuesTheResponse) {
  node_->Answer(0xFD, {0xFF, 0x09});
  ASSERT_EQ(XCP_GetStatus(slave_, nullptr, 0), XCP_ACK);
  std::array<uint8_t, 8> packet{};
  ASSERT_EQ(DequeueWithin(XCP_COMMAND_QUEUE, packet.data(), 8), XCP_ACK);
  EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 2), (Bytes{0xFF, 0x09}));
}

TEST_F(ConnectionTest, ErrorPacketEndsInTimeoutAndTheCommandQueue) {
  UseTiming(Timing(kShortMs));
  node_->Answer(0xFC, {0xFE, 0x00});  // ERR_CMD_SYNCH
  std::array<uint8_t, 8> buffer{};
  buffer.fill(kUntouched);
  EXPECT_EQ(XCP_Synchronize(slave_, buffer.data(), 8), XCP_TIMEOUT);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == kUntouched; }));
  ASSERT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, buffer.data(), 8), XCP_ACK);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), (Bytes{0xFE, 0x00, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ConnectionTest, UnlockRefusesANullKeyWithALength) {
  std::array<uint8_t, 8> response{};
  EXPECT_EQ(XCP_Unlock(slave_ + 1, 3, nullptr, response.data(), 8), XCP_INVALID_HANDLE);
  EXPECT_EQ(XCP_Unlock(slave_, 3, nullptr, response.data(), 0), XCP_INVALID_PARAMETER);
  EXPECT_EQ(node_->CommandCount(), 0u);
  EXPECT_EQ(XCP_Unlock(slave_, 0, nullptr, response.data(), 8), XCP_ACK);
  EXPECT_EQ(node_->LastCommand().data, (Bytes{0xF7, 0x00, 0, 0, 0, 0, 0, 0}));
}

struct UnlockCase {
  const char* name;
  bool fd;
  uint8_t maxCto;
  uint8_t keyLength;
  std::size_t keyBytes;  // that the frame carries
};

class UnlockFrame : public ConnectionTest, public ::testing::WithParamInterface<UnlockCase> {};

// A slave reads min(remaining key length, MAX_CTO - 2) key bytes from each
// UNLOCK frame, so the frame carries that many: 6 on classic CAN, up to 62
// on CAN FD; zeros after them.
TEST_P(UnlockFrame, CarriesAsManyKeyBytesAsTheSlaveReads) {
  const UnlockCase& c = GetParam();
  if (c.fd) UseFd();
  ConnectWith(kIntel, c.maxCto);
  std::array<uint8_t, 255> longKey{};
  for (std::size_t i = 0; i < longKey.size(); ++i) longKey[i] = static_cast<uint8_t>(0xB0 + i);
  std::array<uint8_t, 64> response{};
  ASSERT_EQ(XCP_Unlock(slave_, c.keyLength, longKey.data(), response.data(), 64), XCP_ACK);
  const Bytes frame = node_->LastCommand().data;
  ASSERT_EQ(frame.size(), c.maxCto);
  Bytes expected{0xF7, c.keyLength};
  expected.insert(expected.end(), longKey.begin(),
                  longKey.begin() + static_cast<std::ptrdiff_t>(c.keyBytes));
  expected.resize(c.maxCto, 0);
  EXPECT_EQ(frame, expected);
}

INSTANTIATE_TEST_SUITE_P(Connection, UnlockFrame,
                         ::testing::Values(UnlockCase{"ClassicKey10", false, 8, 10, 6},
                                           UnlockCase{"ClassicKey4", false, 8, 4, 4},
                                           UnlockCase{"FdMaxCto64Key20", true, 64, 20, 20},
                                           UnlockCase{"FdMaxCto64Key62", true, 64, 62, 62},
                                           UnlockCase{"FdMaxCto64Key100", true, 64, 100, 62},
                                           UnlockCase{"FdMaxCto20Key20", true, 20, 20, 18},
                                           UnlockCase{"FdMaxCto8Key20", true, 8, 20, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rest of a long key follows in the next call, with the length still
// to be sent: on CAN FD a 100-byte key takes two frames, 62 and 38 bytes.
TEST_F(ConnectionTest, LongKeyOnCanFdTakesTwoCalls) {
  UseFd();
  ConnectWith(kIntel, 64);
  std::array<uint8_t, 100> longKey{};
  for (std::size_t i = 0; i < longKey.size(); ++i) longKey[i] = static_cast<uint8_t>(i);
  std::array<uint8_t, 64> response{};
  ASSERT_EQ(XCP_Unlock(slave_, 100, longKey.data(), response.data(), 64), XCP_ACK);
  ASSERT_EQ(XCP_Unlock(slave_, 38, longKey.data() + 62, response.data(), 64), XCP_ACK);
  const std::vector<BusFrame> frames = node_->Commands();
  ASSERT_EQ(frames.size(), 2u);
  Bytes first{0xF7, 100};
  first.insert(first.end(), longKey.begin(), longKey.begin() + 62);
  Bytes second{0xF7, 38};
  second.insert(second.end(), longKey.begin() + 62, longKey.end());
  second.resize(64, 0);
  EXPECT_EQ(frames[0].data, first);
  EXPECT_EQ(frames[1].data, second);
}

}  // namespace
}  // namespace zxcp::test
