// The command transaction through the exports: packet and frame bounds, the
// layout and message type of command frames, busy and timeout handling,
// refused writes, and where responses that no caller takes end up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"
#include "sim_slave.h"
#include "transport_support.h"

namespace zxcp::test {
namespace {

constexpr uint8_t kGetStatusCode = 0xFD;
constexpr uint8_t kTransportLayerCode = 0xF2;

using Response = std::array<uint8_t, 8>;

ResultCode GetStatus(uint32_t slave, Response& response) {
  return XCP_GetStatus(slave, response.data(), static_cast<uint8_t>(response.size()));
}

class Transaction : public XcpApiTest {
 protected:
  // Adds a slave on the default channel; fails the test on error.
  uint32_t AddSlave(const CanSlaveAddressing& addressing, const SlaveTimingConfig& timing) {
    uint32_t handle = 0;
    EXPECT_EQ(XCP_AddSlaveOnCAN(channel_, addressing, timing, &handle), XCP_ACK);
    return handle;
  }
};

// ---- Packet bounds ----------------------------------------------------------

enum class Command { kGetStatus, kUserCommand, kDownload };

// Payload after the command code: GET_STATUS none, USER_CMD always its
// sub-command and six parameter bytes, DOWNLOAD always MAX_CTO - 1.
ResultCode Send(Command command, uint32_t slave) {
  std::array<uint8_t, 64> response{};
  std::array<uint8_t, 6> parameters{1, 2, 3, 4, 5, 6};
  uint8_t data = 0x5A;
  switch (command) {
    case Command::kGetStatus:
      return XCP_GetStatus(slave, response.data(), 64);
    case Command::kUserCommand:
      return XCP_UserCommand(slave, 0x01, parameters.data(), 6, response.data(), 64);
    case Command::kDownload:
      return XCP_Download(slave, 1, &data, 1, response.data(), 64);
  }
  return 0;
}

struct BoundCase {
  const char* name;
  bool fd;
  uint8_t maxCto;
  Command command;
  ResultCode expected;
  uint8_t lengthCode;  // of the frame, when sent
};

class PacketBounds : public Transaction, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(PacketBounds, LongerThanMaxCtoOrTheFrameIsRefusedUnsent) {
  const BoundCase& c = GetParam();
  if (c.fd) UseFd();
  ConnectWith(kIntel, c.maxCto);
  ZbSim_ClearLog();
  EXPECT_EQ(Send(c.command, slave_), c.expected);
  const std::vector<CanFdFrame> written = WrittenFrames();
  if (c.expected == XCP_ACK) {
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].lengthCode, c.lengthCode);
    return;
  }
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(node_->CommandCount(), 0u);
  // The refused call waits for nothing: a response arriving now is queued.
  node_->Send({0xFF, 0x55});
  PacketBuffer packet{};
  ASSERT_EQ(DequeueWithin(XCP_COMMAND_QUEUE, packet.data(), kAnyLength), XCP_ACK);
  EXPECT_EQ(packet[1], 0x55);
}

INSTANTIATE_TEST_SUITE_P(
    Transaction, PacketBounds,
    ::testing::Values(
        BoundCase{"ClassicMaxCto8TakesSevenBytes", false, 8, Command::kUserCommand, XCP_ACK, 8},
        BoundCase{"ClassicMaxCto7RefusesSeven", false, 7, Command::kUserCommand, XCP_CANLIB_FAILURE,
                  0},
        // MAX_CTO 0 counts as the frame size, one beyond the frame is cut to it.
        BoundCase{"ClassicMaxCto0CountsAsTheFrame", false, 0, Command::kUserCommand, XCP_ACK, 8},
        BoundCase{"ClassicDownloadFillsTheFrame", false, 8, Command::kDownload, XCP_ACK, 8},
        BoundCase{"ClassicMaxCto9DownloadFillsTheFrame", false, 9, Command::kDownload, XCP_ACK, 8},
        BoundCase{"ClassicMaxCto6StillEightBytes", false, 6, Command::kGetStatus, XCP_ACK, 8},
        BoundCase{"ClassicMaxCto255", false, 255, Command::kGetStatus, XCP_ACK, 8},
        BoundCase{"FdMaxCto8TakesSevenBytes", true, 8, Command::kUserCommand, XCP_ACK, 8},
        BoundCase{"FdMaxCto7RefusesSeven", true, 7, Command::kUserCommand, XCP_CANLIB_FAILURE, 0},
        BoundCase{"FdMaxCto0CountsAsTheFrame", true, 0, Command::kUserCommand, XCP_ACK, 15},
        BoundCase{"FdDownloadFillsTheFrame", true, 64, Command::kDownload, XCP_ACK, 15},
        BoundCase{"FdMaxCto65DownloadFillsTheFrame", true, 65, Command::kDownload, XCP_ACK, 15},
        BoundCase{"FdMaxCto12LengthCode9", true, 12, Command::kGetStatus, XCP_ACK, 9},
        BoundCase{"FdMaxCto20LengthCode11", true, 20, Command::kGetStatus, XCP_ACK, 11},
        BoundCase{"FdMaxCto64LengthCode15", true, 64, Command::kGetStatus, XCP_ACK, 15},
        // More than a CAN FD frame carries: cut to the frame, length code 15.
        BoundCase{"FdMaxCto255LengthCode15", true, 255, Command::kGetStatus, XCP_ACK, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Frame layout and message type -------------------------------------------

enum class Frame { kGetStatus, kGetSlaveId, kGetDaqId };

struct LayoutCase {
  const char* name;
  bool fd;
  uint32_t broadcastId;
  uint32_t commandId;
  Frame frame;
  uint32_t id;   // expected frame identifier
  uint8_t type;  // expected message type
};

class FrameLayout : public Transaction, public ::testing::WithParamInterface<LayoutCase> {};

// A slave of its own that nobody answers; T1 of 1 ms ends the waits.
TEST_P(FrameLayout, IdentifierAndTypeComeFromTheSettings) {
  const LayoutCase& c = GetParam();
  if (c.fd) UseFd();
  const uint32_t slave = AddSlave(Addressing(c.broadcastId, c.commandId, 0x6A1), Timing(1, 1));
  ZbSim_ClearLog();
  Bytes packet;
  std::array<uint8_t, 8> response{};
  switch (c.frame) {
    case Frame::kGetStatus:
      EXPECT_EQ(XCP_GetStatus(slave, nullptr, 0), XCP_ACK);
      packet = {kGetStatusCode};
      break;
    case Frame::kGetSlaveId: {
      std::array<uint8_t, 4> parameters{'X', 'C', 'P', 0x00};
      EXPECT_EQ(XCP_TransportLayerCommand(slave, kGetSlaveId, parameters.data(), 4, nullptr, 0),
                XCP_TIMEOUT);
      packet = {kTransportLayerCode, kGetSlaveId, 'X', 'C', 'P'};
      break;
    }
    case Frame::kGetDaqId: {
      std::array<uint8_t, 2> parameters{0x03, 0x00};
      EXPECT_EQ(
          XCP_TransportLayerCommand(slave, kGetDaqId, parameters.data(), 2, response.data(), 8),
          XCP_TIMEOUT);
      packet = {kTransportLayerCode, kGetDaqId, 0x03};
      break;
    }
  }
  const std::vector<CanFdFrame> written = WrittenFrames();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].id, c.id);
  EXPECT_EQ(written[0].messageType, c.type);
  EXPECT_EQ(written[0].lengthCode, 8);          // MAX_CTO 8 on both kinds
  packet.resize(DataOf(written[0]).size(), 0);  // zeros to the end of the record
  EXPECT_EQ(DataOf(written[0]), packet);
}

constexpr uint32_t kBc = 0x1A0;
constexpr uint32_t kCmd = 0x6A0;

INSTANTIATE_TEST_SUITE_P(
    Transaction, FrameLayout,
    ::testing::Values(LayoutCase{"ClassicPlain", false, kBc, kCmd, Frame::kGetStatus, kCmd, 0x00},
                      LayoutCase{"ClassicExtendedCommand", false, kBc, kExt | kCmd,
                                 Frame::kGetStatus, kCmd, kTypeExtended},
                      LayoutCase{"Classic29Bit", false, kBc, kExt | 0x1ABCDEF0, Frame::kGetStatus,
                                 0x1ABCDEF0, kTypeExtended},
                      LayoutCase{"ClassicBits29And30Masked", false, kBc, 0x60000000 | kCmd,
                                 Frame::kGetStatus, kCmd, 0x00},
                      LayoutCase{"ClassicNoBitRateSwitch", false, kBrs | kBc, kCmd,
                                 Frame::kGetStatus, kCmd, 0x00},
                      LayoutCase{"ClassicExtendedBroadcastOnlyForTransportLayer", false, kExt | kBc,
                                 kCmd, Frame::kGetStatus, kCmd, 0x00},
                      LayoutCase{"ClassicGetSlaveIdOnBroadcast", false, kExt | kBc, kCmd,
                                 Frame::kGetSlaveId, kBc, kTypeExtended},
                      LayoutCase{"ClassicGetDaqIdFormatOfBroadcast", false, kExt | kBc, kCmd,
                                 Frame::kGetDaqId, kCmd, kTypeExtended},
                      LayoutCase{"ClassicGetDaqIdIgnoresCommandFormat", false, kBc, kExt | kCmd,
                                 Frame::kGetDaqId, kCmd, 0x00},
                      LayoutCase{"FdPlain", true, kBc, kCmd, Frame::kGetStatus, kCmd, kTypeFd},
                      LayoutCase{"FdBitRateSwitchFromBroadcast", true, kBrs | kBc, kCmd,
                                 Frame::kGetStatus, kCmd, kTypeFd | kTypeBrs},
                      LayoutCase{"FdBitRateSwitchOfCommandIgnored", true, kBc, kBrs | kCmd,
                                 Frame::kGetStatus, kCmd, kTypeFd},
                      LayoutCase{"FdExtendedCommand", true, kBc, kExt | kCmd, Frame::kGetStatus,
                                 kCmd, kTypeFd | kTypeExtended},
                      LayoutCase{"FdGetSlaveIdOnBroadcast", true, kExt | kBrs | kBc, kCmd,
                                 Frame::kGetSlaveId, kBc, kTypeFd | kTypeExtended | kTypeBrs},
                      LayoutCase{"FdGetDaqIdFormatOfBroadcast", true, kExt | kBrs | kBc, kCmd,
                                 Frame::kGetDaqId, kCmd, kTypeFd | kTypeExtended | kTypeBrs},
                      LayoutCase{"FdGetDaqIdIgnoresCommandFormat", true, kBc, kExt | kBrs | kCmd,
                                 Frame::kGetDaqId, kCmd, kTypeFd}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Busy, timeouts, refused writes ------------------------------------------

TEST_F(Transaction, SecondCommandWhileWaitingIsBusyAndOtherSlavesGoOn) {
  SimulatedSlave otherNode({0, 0x101, 0x6E0, 0x6E1});
  const uint32_t other = AddSlave(Addressing(0x101, 0x6E0, 0x6E1), Timing());
  UseTiming(Timing(kLongMs));  // the busy thread waits until EndBusy answers it
  BeginBusy();
  const std::size_t sent = node_->CommandCount();
  Response response{};
  EXPECT_EQ(GetStatus(slave_, response), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(XCP_UserCommand(slave_, 0x01, nullptr, 0, nullptr, 0), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(node_->CommandCount(), sent);
  // The other slave of the channel is answered while the first still waits.
  EXPECT_EQ(GetStatus(other, response), XCP_ACK);
  EXPECT_EQ(otherNode.CommandCount(), 1u);
  EXPECT_EQ(XCP_GetStatus(slave_, nullptr, 0), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(EndBusy(), XCP_ACK);
}

TEST_F(Transaction, ZeroTimeoutWithASilentSlaveTimesOutAndFreesTheSlave) {
  UseTiming(Timing(0));
  node_->SetSilent(true);
  Response response{};
  EXPECT_EQ(GetStatus(slave_, response), XCP_TIMEOUT);
  EXPECT_EQ(GetStatus(slave_, response), XCP_TIMEOUT);  // not XCP_ERR_CMD_BUSY
  EXPECT_EQ(node_->CommandCount(), 2u);
}

// Every answer is returned to a caller or queued, exactly once, however the
// zero-length waits fall against the poll.
TEST_F(Transaction, ZeroTimeoutLosesNoResponse) {
  ReceiveProbe probe(channel_, kCanChannel, false);
  UseTiming(Timing(0));
  constexpr uint8_t kCalls = 50;
  std::vector<int> seen(kCalls, 0);
  for (uint8_t i = 0; i < kCalls; ++i) {
    node_->AnswerNext({0xFF, i});
    Response response{};
    const ResultCode result = GetStatus(slave_, response);
    ASSERT_TRUE(result == XCP_ACK || result == XCP_TIMEOUT) << std::hex << result;
    if (result == XCP_ACK) {
      ASSERT_LT(response[1], kCalls);
      ++seen[response[1]];
    }
  }
  probe.Sync();
  for (const Bytes& packet : DrainQueue(slave_, XCP_COMMAND_QUEUE)) {
    ASSERT_EQ(packet[0], 0xFF);
    ASSERT_LT(packet[1], kCalls);
    ++seen[packet[1]];
  }
  for (uint8_t i = 0; i < kCalls; ++i) EXPECT_EQ(seen[i], 1) << "answer " << int{i};
}

TEST_F(Transaction, AfterATimeoutTheNextCommandGoesAndTheLateAnswerIsQueued) {
  UseTiming(Timing(10));
  node_->SetSilent(true);
  Response response{};
  EXPECT_EQ(GetStatus(slave_, response), XCP_TIMEOUT);
  node_->Send({0xFF, 0x77});
  std::array<uint8_t, 64> packet{};
  ASSERT_EQ(DequeueWithin(XCP_COMMAND_QUEUE, packet.data(), 64), XCP_ACK);
  EXPECT_EQ(packet[1], 0x77);
  node_->SetSilent(false);
  node_->AnswerNext({0xFF, 0x78});
  EXPECT_EQ(GetStatus(slave_, response), XCP_ACK);
  EXPECT_EQ(response[1], 0x78);
}

TEST_F(Transaction, WithoutBufferTheAnswerIsQueued) {
  node_->AnswerNext({0xFF, 0x42});
  EXPECT_EQ(XCP_GetStatus(slave_, nullptr, 0), XCP_ACK);
  std::array<uint8_t, 64> packet{};
  ASSERT_EQ(DequeueWithin(XCP_COMMAND_QUEUE, packet.data(), 64), XCP_ACK);
  EXPECT_EQ(packet[0], 0xFF);
  EXPECT_EQ(packet[1], 0x42);
}

struct WriteFailureCase {
  const char* name;
  bool fd;
  uint32_t status;
};

class WriteFailure : public Transaction, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailure, ReturnsTheStatusWithBit31AndLeavesTheSlaveFree) {
  const WriteFailureCase& c = GetParam();
  if (c.fd) UseFd();
  ZbSim_FailNext(c.fd ? kZbWriteFD : kZbWrite, kCanChannel, c.status, 1);
  Response response{};
  EXPECT_EQ(GetStatus(slave_, response), XCP_CANLIB_FAILURE | c.status);
  EXPECT_EQ(node_->CommandCount(), 0u);
  // Nobody waits any more: an answer arriving now is queued, not swallowed.
  node_->Send({0xFF, 0x66});
  std::array<uint8_t, 64> packet{};
  ASSERT_EQ(DequeueWithin(XCP_COMMAND_QUEUE, packet.data(), 64), XCP_ACK);
  EXPECT_EQ(packet[1], 0x66);
  EXPECT_EQ(GetStatus(slave_, response), XCP_ACK);  // the next command goes at once
  EXPECT_EQ(node_->CommandCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Transaction, WriteFailure,
    ::testing::Values(WriteFailureCase{"ClassicTransmitQueueFull", false,
                                       kZbStatusTransmitQueueFull},
                      WriteFailureCase{"ClassicBusOff", false, kZbStatusBusOff},
                      WriteFailureCase{"ClassicInternalError", false, kZbStatusInternalError},
                      WriteFailureCase{"FdBusOff", true, kZbStatusBusOff},
                      WriteFailureCase{"FdHardwareFault", true, kZbStatusHardwareFault}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Packets that do not end a wait --------------------------------------------

struct NotAnAnswerCase {
  const char* name;
  uint8_t pid;
  uint32_t queue;
};

class NotAnAnswer : public Transaction, public ::testing::WithParamInterface<NotAnAnswerCase> {};

TEST_P(NotAnAnswer, IsQueuedWhileTheWaitTimesOut) {
  const NotAnAnswerCase& c = GetParam();
  UseTiming(Timing(20));
  node_->Answer(kGetStatusCode, {c.pid, 0x20, 0x21});
  Response response{};
  EXPECT_EQ(GetStatus(slave_, response), XCP_TIMEOUT);
  std::array<uint8_t, 64> packet{};
  ASSERT_EQ(DequeueWithin(c.queue, packet.data(), 64), XCP_ACK);
  EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 4), (Bytes{c.pid, 0x20, 0x21, 0x00}));
  const uint32_t otherQueue = c.queue == XCP_COMMAND_QUEUE ? XCP_DATA_QUEUE : XCP_COMMAND_QUEUE;
  EXPECT_EQ(XCP_DequeuePacket(slave_, otherQueue, packet.data(), 64), XCP_QUEUE_EMPTY);
}

INSTANTIATE_TEST_SUITE_P(Transaction, NotAnAnswer,
                         ::testing::Values(NotAnAnswerCase{"Error", 0xFE, XCP_COMMAND_QUEUE},
                                           NotAnAnswerCase{"Event", 0xFD, XCP_COMMAND_QUEUE},
                                           NotAnAnswerCase{"ServiceRequest", 0xFC,
                                                           XCP_COMMAND_QUEUE},
                                           NotAnAnswerCase{"Daq", 0x05, XCP_DATA_QUEUE}),
                         [](const auto& info) { return std::string(info.param.name); });

// A node that answers every command on its command identifier with two
// positive responses back to back, both in the receive queue before the
// write returns.
class DoubleAnswerNode {
 public:
  DoubleAnswerNode(uint32_t commandId, uint32_t responseId)
      : commandId_(commandId), responseId_(responseId) {
    node_ = ZbSim_AttachNode(0, &DoubleAnswerNode::OnFrame, this);
  }
  ~DoubleAnswerNode() { ZbSim_DetachNode(node_); }
  DoubleAnswerNode(const DoubleAnswerNode&) = delete;
  DoubleAnswerNode& operator=(const DoubleAnswerNode&) = delete;

 private:
  // Thread: the writer's, inside CanLibWrite.
  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* frame) {
    auto* self = static_cast<DoubleAnswerNode*>(user);
    if (frame->id != self->commandId_) return;
    for (uint8_t tag : {uint8_t{1}, uint8_t{2}}) {
      const CanFdFrame answer = MakeFrame(self->responseId_, 0, {0xFF, tag});
      ZbSim_NodeSend(self->node_, &answer);
    }
  }

  const uint32_t commandId_;
  const uint32_t responseId_;
  uint32_t node_ = 0;
};

TEST_F(Transaction, SecondAnswerToOneCommandIsQueuedNotLost) {
  ReceiveProbe probe(channel_, kCanChannel, false);
  DoubleAnswerNode node(0x6B0, 0x6B1);
  const uint32_t slave = AddSlave(Addressing(0x1B0, 0x6B0, 0x6B1), Timing());
  Response response{};
  ASSERT_EQ(GetStatus(slave, response), XCP_ACK);
  probe.Sync();
  const std::vector<Bytes> queued = DrainQueue(slave, XCP_COMMAND_QUEUE);
  ASSERT_EQ(queued.size(), 1u);
  // Which one answers the call depends on when the caller wakes.
  EXPECT_EQ(std::set<uint8_t>({response[1], queued[0][1]}), (std::set<uint8_t>{1, 2}));
}

// Two answers to one command may leave the wake-up signalled after the call
// has taken the second one's place; the next command's wait then wakes early
// but goes on waiting: it never returns an old response as its own.
TEST_F(Transaction, LeftoverWakeUpNeverAnswersTheNextCommand) {
  ReceiveProbe probe(channel_, kCanChannel, false);
  const uint32_t slave = AddSlave(Addressing(0x1B0, 0x6B0, 0x6B1), Timing(kShortMs));
  for (int round = 0; round < 10; ++round) {
    {
      DoubleAnswerNode node(0x6B0, 0x6B1);
      Response response{};
      ASSERT_EQ(GetStatus(slave, response), XCP_ACK) << round;
      probe.Sync();
    }
    DrainQueue(slave, XCP_COMMAND_QUEUE);
    Response response{};
    response.fill(kUntouched);
    EXPECT_EQ(GetStatus(slave, response), XCP_TIMEOUT) << round;  // nobody answers now
    EXPECT_EQ(response[0], kUntouched) << round;
  }
}

// ---- The copy of the response ---------------------------------------------------

struct CopyCase {
  const char* name;
  bool fd;
  uint8_t maxCto;
  uint8_t length;  // of the caller's buffer
  std::size_t copied;
};

class ResponseCopy : public Transaction, public ::testing::WithParamInterface<CopyCase> {};

// min(MAX_CTO, length, 64) bytes; those past the response frame are zero.
TEST_P(ResponseCopy, IsBoundedByMaxCtoTheBufferAndThePacket) {
  const CopyCase& c = GetParam();
  if (c.fd) UseFd();
  ConnectWith(kIntel, c.maxCto);
  Bytes answer(64);
  answer[0] = 0xFF;
  for (std::size_t i = 1; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(0x80 + i);
  node_->AnswerAll(answer);
  PacketBuffer buffer{};
  buffer.fill(kUntouched);
  ASSERT_EQ(XCP_GetStatus(slave_, buffer.data(), c.length), XCP_ACK);
  const std::size_t frameBytes = c.fd ? 64 : 8;
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    const uint8_t expected = i >= c.copied ? kUntouched : i < frameBytes ? answer[i] : 0;
    ASSERT_EQ(buffer[i], expected) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Transaction, ResponseCopy,
                         ::testing::Values(CopyCase{"ClassicShortBuffer", false, 8, 3, 3},
                                           CopyCase{"ClassicMaxCto4", false, 4, 64, 4},
                                           CopyCase{"ClassicMaxCto255", false, 255, 255, 8},
                                           CopyCase{"FdMaxCto20", true, 20, 64, 20},
                                           CopyCase{"FdMaxCto64LongBuffer", true, 64, 255, 64},
                                           CopyCase{"FdMaxCto255", true, 255, 255, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zxcp::test
