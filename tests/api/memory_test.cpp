// Memory access and transport-layer commands through the exports: upload
// frame counts, the order of their checks, GET_SLAVE_ID's waiting form and
// the DAQ identifiers that GET_DAQ_ID and SET_DAQ_ID register.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "ZorliXCP.h"
#include "sim_slave.h"

namespace zxcp::test {
namespace {

class MemoryTest : public XcpApiTest {
 protected:
  std::array<uint8_t, 255> buffer_{};
  std::array<uint8_t, 6> daqList5_{0x05, 0x00};
};

// The frame count of the upload commands as the protocol defines it; a frame
// without room for data makes every read of n > 0 a block.
bool IsBlock(unsigned n, unsigned ag, unsigned maxCto) {
  if (n == 0) return false;
  if (maxCto <= ag) return true;
  const double frames = std::floor((n * ag - 1.0) / (maxCto - ag) + 1.0);
  return static_cast<int>(frames) >= 2;
}

class UploadCount : public MemoryTest, public ::testing::WithParamInterface<uint8_t /* AG */> {};

// Every n of every granularity against the formula, for MAX_CTO around the
// boundaries, with a buffer one byte short: a one-frame read is then refused
// as too small, a block as such, and nothing is ever sent. A classic frame
// carries 8 bytes: a MAX_CTO of 0 or above 8 is recorded as 8.
TEST_P(UploadCount, MatchesTheFrameFormula) {
  const uint8_t ag = GetParam();
  const uint8_t commMode = ag == 1 ? kIntel : ag == 2 ? kAg2 : kAg4;
  for (const uint8_t maxCto : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 64, 255}) {
    ASSERT_EQ(XCP_Disconnect(slave_, buffer_.data(), 8), XCP_ACK);  // MAX_CTO 8 to connect with
    ConnectWith(commMode, maxCto);
    const unsigned recorded = maxCto == 0 || maxCto > 8 ? 8 : maxCto;
    for (unsigned n = 1; n <= 255; ++n) {
      const bool block = IsBlock(n, ag, recorded);
      const auto length = static_cast<uint8_t>(std::min(255u, n * ag - 1));
      const auto count = static_cast<uint8_t>(n);
      ASSERT_EQ(XCP_Upload(slave_, count, buffer_.data(), length),
                block ? XCP_INVALID_PARAMETER : XCP_BUFFER_TOO_SMALL)
          << "n " << n << " MAX_CTO " << unsigned{maxCto};
      ASSERT_EQ(XCP_ShortUpload(slave_, count, 0, 0, buffer_.data(), length),
                block ? XCP_ERR_OUT_OF_RANGE : XCP_BUFFER_TOO_SMALL)
          << "n " << n << " MAX_CTO " << unsigned{maxCto};
    }
    EXPECT_EQ(node_->CommandCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Memory, UploadCount, ::testing::Values(1, 2, 4));

TEST_F(MemoryTest, UploadOfOneFrameCopiesTheData) {
  node_->Answer(0xF5, {0xFF, 1, 2, 3, 4, 5, 6, 7});
  ASSERT_EQ(XCP_Upload(slave_, 7, buffer_.data(), 8), XCP_ACK);
  EXPECT_EQ(Bytes(buffer_.begin(), buffer_.begin() + 8), (Bytes{0xFF, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(MemoryTest, BlockUploadWithoutBufferIsSentAndAnsweredIntoTheQueue) {
  EXPECT_EQ(XCP_Upload(slave_, 8, buffer_.data(), 8), XCP_INVALID_PARAMETER);
  EXPECT_EQ(node_->CommandCount(), 0u);
  node_->Answer(0xF5, {0xFF, 1, 2, 3, 4, 5, 6, 7});
  ASSERT_EQ(XCP_Upload(slave_, 8, nullptr, 0), XCP_ACK);
  EXPECT_EQ(LastCommandBytes(1), Bytes{8});
  ASSERT_EQ(DequeueWithin(XCP_COMMAND_QUEUE, buffer_.data(), 8), XCP_ACK);
  EXPECT_EQ(buffer_[7], 7);
}

// n = 0 needs no buffer space, but the call still waits for the answer.
TEST_F(MemoryTest, UploadOfNothingIsSentAndAwaited) {
  UseTiming(Timing(kShortMs));
  buffer_.fill(kUntouched);
  EXPECT_EQ(XCP_Upload(slave_, 0, buffer_.data(), 0), XCP_ACK);
  EXPECT_EQ(XCP_ShortUpload(slave_, 0, 0, 0, buffer_.data(), 0), XCP_ACK);
  EXPECT_EQ(buffer_[0], kUntouched);
  node_->SetSilent(true);
  EXPECT_EQ(XCP_Upload(slave_, 0, buffer_.data(), 0), XCP_TIMEOUT);
}

// One refusal per row, each reached with every later condition also
// failing; none sends anything, idle or busy.
struct OrderCase {
  const char* name;
  std::function<ResultCode(uint32_t slave, uint8_t* buffer, uint8_t* parameters)> call;
  ResultCode expected;
};

const OrderCase kOrder[] = {
    {"TransportLayerTooLongBeforeBuffer",
     [](uint32_t s, uint8_t*, uint8_t* p) {
       return XCP_TransportLayerCommand(s, kGetDaqId, p, 7, nullptr, 0);
     },
     XCP_ERR_OUT_OF_RANGE},
    {"TransportLayerNullBeforeTooLong",
     [](uint32_t s, uint8_t* b, uint8_t*) {
       return XCP_TransportLayerCommand(s, kGetDaqId, nullptr, 7, b, 0);
     },
     XCP_INVALID_PARAMETER},
    {"TransportLayerNeedsABuffer",
     [](uint32_t s, uint8_t*, uint8_t* p) {
       return XCP_TransportLayerCommand(s, kSetDaqId, p, 6, nullptr, 0);
     },
     XCP_BUFFER_TOO_SMALL},
    {"TransportLayerEmptyBuffer",
     [](uint32_t s, uint8_t* b, uint8_t* p) {
       return XCP_TransportLayerCommand(s, kGetSlaveId, p, 0, b, 0);
     },
     XCP_BUFFER_TOO_SMALL},
    {"UserCommandTooLongBeforeBuffer",
     [](uint32_t s, uint8_t* b, uint8_t* p) { return XCP_UserCommand(s, 1, p, 7, b, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"UserCommandNull",
     [](uint32_t s, uint8_t* b, uint8_t*) { return XCP_UserCommand(s, 1, nullptr, 2, b, 0); },
     XCP_INVALID_PARAMETER},
    {"ShortUploadBlockWithoutBuffer",
     [](uint32_t s, uint8_t*, uint8_t*) { return XCP_ShortUpload(s, 8, 0, 0, nullptr, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"ShortUploadBlockBeforeBuffer",
     [](uint32_t s, uint8_t* b, uint8_t*) { return XCP_ShortUpload(s, 8, 0, 0, b, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"UploadBlockBeforeBuffer",
     [](uint32_t s, uint8_t* b, uint8_t*) { return XCP_Upload(s, 8, b, 0); },
     XCP_INVALID_PARAMETER},
    {"UploadBufferBelowElements",
     [](uint32_t s, uint8_t* b, uint8_t*) { return XCP_Upload(s, 4, b, 3); }, XCP_BUFFER_TOO_SMALL},
    {"ShortUploadBufferBelowElements",
     [](uint32_t s, uint8_t* b, uint8_t*) { return XCP_ShortUpload(s, 4, 0, 0, b, 3); },
     XCP_BUFFER_TOO_SMALL},
};

TEST_F(MemoryTest, ChecksRunInTheirOrder) {
  UseTiming(Timing(kLongMs));
  std::array<uint8_t, 7> parameters{};
  for (const OrderCase& row : kOrder) {
    EXPECT_EQ(row.call(slave_ + 1, buffer_.data(), parameters.data()), XCP_INVALID_HANDLE)
        << row.name;
    EXPECT_EQ(row.call(slave_, buffer_.data(), parameters.data()), row.expected) << row.name;
  }
  BeginBusy();
  node_->ClearCommands();
  for (const OrderCase& row : kOrder) {
    EXPECT_EQ(row.call(slave_, buffer_.data(), parameters.data()), row.expected) << row.name;
  }
  // The forms that get past every other check meet the busy test.
  EXPECT_EQ(XCP_TransportLayerCommand(slave_, kGetSlaveId, nullptr, 0, nullptr, 0),
            XCP_ERR_CMD_BUSY);
  EXPECT_EQ(XCP_Upload(slave_, 8, nullptr, 0), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(node_->CommandCount(), 0u);
  EXPECT_EQ(EndBusy(), XCP_ACK);
}

TEST_F(MemoryTest, GetSlaveIdWithoutBufferWaitsAndQueuesNothing) {
  UseTiming(Timing(kShortMs));
  EXPECT_EQ(XCP_TransportLayerCommand(slave_, kGetSlaveId, nullptr, 0, nullptr, 0), XCP_ACK);
  EXPECT_EQ(node_->LastCommand().id, nodeConfig_.broadcastId);
  node_->SetSilent(true);
  EXPECT_EQ(XCP_TransportLayerCommand(slave_, kGetSlaveId, nullptr, 0, nullptr, 0), XCP_TIMEOUT);
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, buffer_.data(), 8), XCP_QUEUE_EMPTY);
}

TEST_F(MemoryTest, BuildChecksumWaitsUpToT2) {
  SlaveTimingConfig timing = Timing(kLongMs, kLongMs);
  timing.T2 = kShortMs;
  UseTiming(timing);
  node_->SetSilent(true);
  EXPECT_EQ(CallWithinDeadline([&] { return XCP_BuildChecksum(slave_, 256, buffer_.data(), 8); }),
            XCP_TIMEOUT);
}

struct DaqIdCase {
  const char* name;
  uint8_t commMode;
  uint8_t subCommand;
  Bytes parameters;
  Bytes answer;
  uint32_t setting;  // the identifier setting registered
};

void PrintTo(const DaqIdCase& c, std::ostream* os) { *os << c.name; }

class DaqIdRegistration : public MemoryTest, public ::testing::WithParamInterface<DaqIdCase> {};

TEST_P(DaqIdRegistration, LetsTheListsFramesIntoTheDataQueue) {
  const DaqIdCase& c = GetParam();
  ConnectWith(c.commMode);
  node_->AnswerNext(c.answer);
  Bytes parameters = c.parameters;
  ASSERT_EQ(XCP_TransportLayerCommand(slave_, c.subCommand, parameters.data(),
                                      static_cast<uint16_t>(parameters.size()), buffer_.data(), 8),
            XCP_ACK);
  node_->Send({0x07, 0xD1, 0xD2}, c.setting);
  ASSERT_EQ(DequeueWithin(XCP_DATA_QUEUE, buffer_.data(), 8), XCP_ACK);
  EXPECT_EQ(Bytes(buffer_.begin(), buffer_.begin() + 4), (Bytes{0x07, 0xD1, 0xD2, 0x00}));
}

const Bytes kAck{0xFF};

INSTANTIATE_TEST_SUITE_P(
    Memory, DaqIdRegistration,
    ::testing::Values(
        DaqIdCase{"GetIntel", kIntel, kGetDaqId, {5, 0}, {0xFF, 0, 0, 0, 0x21, 0x03, 0, 0}, 0x321},
        DaqIdCase{
            "GetMotorola", kMotorola, kGetDaqId, {5, 0}, {0xFF, 0, 0, 0, 0, 0, 0x03, 0x21}, 0x321},
        DaqIdCase{"GetExtended",
                  kMotorola,
                  kGetDaqId,
                  {5, 0},
                  {0xFF, 0, 0, 0, 0x80, 0x01, 0x23, 0x45},
                  0x80012345},
        DaqIdCase{"SetIntel", kIntel, kSetDaqId, {5, 0, 0x21, 0x03, 0, 0}, kAck, 0x321},
        DaqIdCase{"SetMotorola", kMotorola, kSetDaqId, {5, 0, 0, 0, 0x03, 0x21}, kAck, 0x321}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryTest, SetDaqIdWithoutAnswerRegistersNothing) {
  UseTiming(Timing(kShortMs));
  node_->SetSilent(true);
  std::array<uint8_t, 6> parameters{5, 0, 0x21, 0x03, 0, 0};
  EXPECT_EQ(XCP_TransportLayerCommand(slave_, kSetDaqId, parameters.data(), 6, buffer_.data(), 8),
            XCP_TIMEOUT);
  node_->SetSilent(false);
  node_->Send({0x07}, 0x321);
  SyncReceive();
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_DATA_QUEUE, buffer_.data(), 8), XCP_QUEUE_EMPTY);
}

// The response identifier and a duplicate take no entry: 256 other
// identifiers still fit, and the 257th is dropped without an error.
TEST_F(MemoryTest, DaqIdentifierTableHolds256Identifiers) {
  constexpr uint32_t kFirst = 0x400;
  constexpr uint32_t kEntries = 256;
  const auto getDaqId = [&](uint32_t id) {
    node_->AnswerNext(
        {0xFF, 0, 0, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0});
    return XCP_TransportLayerCommand(slave_, kGetDaqId, daqList5_.data(), 2, buffer_.data(), 8);
  };
  ASSERT_EQ(getDaqId(nodeConfig_.responseId), XCP_ACK);
  for (uint32_t i = 0; i < kEntries; ++i) {
    ASSERT_EQ(getDaqId(kFirst + i), XCP_ACK);
    if (i == 0) {
      ASSERT_EQ(getDaqId(kFirst), XCP_ACK);  // a duplicate
    }
  }
  ASSERT_EQ(getDaqId(kFirst + kEntries), XCP_ACK);

  for (uint32_t i = 0; i <= kEntries; ++i) {
    node_->Send({0x00, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}, kFirst + i);
  }
  SyncReceive();
  for (uint32_t i = 0; i < kEntries; ++i) {
    ASSERT_EQ(XCP_DequeuePacket(slave_, XCP_DATA_QUEUE, buffer_.data(), 8), XCP_ACK) << i;
    EXPECT_EQ(buffer_[1] | buffer_[2] << 8, static_cast<int>(i));
  }
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_DATA_QUEUE, buffer_.data(), 8), XCP_QUEUE_EMPTY);
}

}  // namespace
}  // namespace zxcp::test
