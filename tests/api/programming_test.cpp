// Flash programming through the exports: frames, element conversion, frame
// counts, the order of the checks, MAX_CTO_PGM from PROGRAM_START, and a
// block transfer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "frame_table.h"

namespace zxcp::test {
namespace {

constexpr ProgramFormatConfig kFormat{0x01, 0x02, 0x03, 0x04};

// MAX_CTO_PGM is 8 on a new slave record.
const FrameRow kProgrammingFrames[] = {
    {"ProgramStart",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramStart(s, r, l); },
     {0xD2}},
    {"ProgramClear_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramClear(s, 1, 0x11223344, r, l); },
     {0xD1, 0x01, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11}},
    {"ProgramClear_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramClear(s, 1, 0x11223344, r, l); },
     {0xD1, 0x01, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44}},
    {"Program_AG1_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Program(s, 6, Data(), 6, r, l); },
     {0xD0, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
    {"Program_AG2_Intel",
     kAg2,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Program(s, 2, Data(), 4, r, l); },
     {0xD0, 0x02, 0x11, 0x22, 0x33, 0x44}},
    {"Program_AG2_Motorola",
     kAg2 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Program(s, 2, Data(), 4, r, l); },
     {0xD0, 0x02, 0x22, 0x11, 0x44, 0x33}},
    {"Program_AG4_Intel",
     kAg4,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Program(s, 1, Data(), 4, r, l); },
     {0xD0, 0x01, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44}},
    {"Program_AG4_Motorola",
     kAg4 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Program(s, 1, Data(), 4, r, l); },
     {0xD0, 0x01, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11}},
    {"Program_EndOfSequence",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Program(s, 0, nullptr, 0, r, l); },
     {0xD0, 0x00}},
    {"ProgramReset",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramReset(s, r, l); },
     {0xCF}},
    {"GetPGMProcessorInformation",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetPGMProcessorInformation(s, r, l); },
     {0xCE}},
    {"GetSectorInformation",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetSectorInformation(s, 1, 7, r, l); },
     {0xCD, 0x01, 0x07}},
    {"ProgramPrepare_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramPrepare(s, 0x1234, r, l); },
     {0xCC, 0x00, 0x34, 0x12}},
    {"ProgramPrepare_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramPrepare(s, 0x1234, r, l); },
     {0xCC, 0x00, 0x12, 0x34}},
    {"ProgramFormat",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramFormat(s, kFormat, r, l); },
     {0xCB, 0x01, 0x02, 0x03, 0x04}},
    {"ProgramNext_AG2_Motorola",
     kAg2 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramNext(s, 3, Data(), 6, r, l); },
     {0xCA, 0x03, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55}},
    {"ProgramMax_AG1",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramMax(s, Data(), r, l); },
     {0xC9, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
    {"ProgramMax_AG2_Motorola",
     kAg2 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramMax(s, Data(), r, l); },
     {0xC9, 0x00, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55}},
    {"ProgramMax_AG4_Motorola",
     kAg4 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ProgramMax(s, Data(), r, l); },
     {0xC9, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11}},
    {"ProgramVerify_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) {
       return XCP_ProgramVerify(s, 1, 0x0203, 0x11223344, r, l);
     },
     {0xC8, 0x01, 0x03, 0x02, 0x44, 0x33, 0x22, 0x11}},
    {"ProgramVerify_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) {
       return XCP_ProgramVerify(s, 1, 0x0203, 0x11223344, r, l);
     },
     {0xC8, 0x01, 0x02, 0x03, 0x11, 0x22, 0x33, 0x44}},
};

using ProgrammingFrames = FrameTableTest;
TEST_P(ProgrammingFrames, SendsTheFrameAndCopiesTheAnswer) { ExpectRow(); }
INSTANTIATE_TEST_SUITE_P(Programming, ProgrammingFrames, ::testing::ValuesIn(kProgrammingFrames),
                         FrameRowName);

using ProgrammingCounts = CountTableTest;
TEST_P(ProgrammingCounts, BlockFramesAreSentOnlyWithoutBuffer) { ExpectCount(); }
INSTANTIATE_TEST_SUITE_P(Programming, ProgrammingCounts, ::testing::ValuesIn([] {
                           auto cases = CountCases("Program", XCP_Program);
                           const auto next = CountCases("ProgramNext", XCP_ProgramNext);
                           cases.insert(cases.end(), next.begin(), next.end());
                           return cases;
                         }()),
                         CountCaseName);

class ProgrammingTest : public XcpApiTest {
 protected:
  // A successful PROGRAM_START that reports this MAX_CTO_PGM.
  void StartWith(uint8_t maxCtoPgm) {
    node_->AnswerNext({0xFF, 0x00, 0x00, maxCtoPgm, 0x01, 0x00, 0x00});
    std::array<uint8_t, kClassicFrame> response{};
    ASSERT_EQ(XCP_ProgramStart(slave_, response.data(), kClassicFrame), XCP_ACK);
    node_->ClearCommands();
  }
  // PROGRAM with n elements and a buffer: XCP_INVALID_PARAMETER tells that
  // n elements need two frames of the current MAX_CTO_PGM.
  ResultCode ProgramWithBuffer(uint8_t n, uint8_t dataLength) {
    std::array<uint8_t, kClassicFrame> response{};
    return XCP_Program(slave_, n, Data(), dataLength, response.data(), kClassicFrame);
  }
};

TEST_F(ProgrammingTest, ChecksInOrder) {
  std::array<uint8_t, kClassicFrame> r{};
  EXPECT_EQ(XCP_ProgramMax(slave_, nullptr, r.data(), 0), XCP_ERR_OUT_OF_RANGE);
  EXPECT_EQ(XCP_Program(slave_, 1, nullptr, 1, r.data(), 0), XCP_INVALID_PARAMETER);
  EXPECT_EQ(XCP_Program(slave_, 7, Data(), 0, r.data(), 0), XCP_INVALID_PARAMETER);
  EXPECT_EQ(XCP_Program(slave_, 1, Data(), 0, r.data(), 0), XCP_BUFFER_TOO_SMALL);
  EXPECT_EQ(XCP_Program(slave_, 5, Data(), 0, nullptr, 0), XCP_ERR_OUT_OF_RANGE);
  EXPECT_EQ(XCP_ProgramNext(slave_, 0, Data(), 0, nullptr, 0), XCP_ERR_OUT_OF_RANGE);
  BeginBusy();
  EXPECT_EQ(XCP_ProgramMax(slave_, nullptr, nullptr, 0), XCP_ERR_OUT_OF_RANGE);
  EXPECT_EQ(XCP_ProgramNext(slave_, 7, Data(), 0, r.data(), 0), XCP_INVALID_PARAMETER);
  EXPECT_EQ(XCP_Program(slave_, 1, Data(), 0, r.data(), 0), XCP_BUFFER_TOO_SMALL);
  EXPECT_EQ(XCP_Program(slave_, 5, Data(), 0, nullptr, 0), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(XCP_ProgramMax(slave_, Data(), nullptr, 0), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(node_->CommandCount(), 1u);  // the waiting GET_STATUS alone
  EXPECT_EQ(EndBusy(), XCP_ACK);
  ConnectWith(kAg4);
  EXPECT_EQ(XCP_Program(slave_, 1, Data(), 6, nullptr, 0), XCP_ERR_OUT_OF_RANGE);
  EXPECT_EQ(node_->CommandCount(), 0u);
}

TEST_F(ProgrammingTest, StartWithoutBufferWaitsRecordsAndQueues) {
  const Bytes answer{0xFF, 0x00, 0x00, 0x06, 0x01, 0x02, 0x03};
  node_->Answer(0xD2, answer);
  ASSERT_EQ(XCP_ProgramStart(slave_, nullptr, 0), XCP_ACK);
  std::array<uint8_t, XCP_PACKET_SIZE> queued{};
  ASSERT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, queued.data(), XCP_PACKET_SIZE), XCP_ACK);
  EXPECT_EQ(Bytes(queued.begin(), queued.begin() + 8), Padded(answer, 8));

  // MAX_CTO_PGM 6: R = 4, so 5 elements need two frames, and the 6-byte
  // packet goes out in a frame of MAX_CTO bytes.
  EXPECT_EQ(ProgramWithBuffer(5, 1), XCP_INVALID_PARAMETER);
  EXPECT_EQ(ProgramWithBuffer(4, 5), XCP_ERR_OUT_OF_RANGE);
  ASSERT_EQ(ProgramWithBuffer(4, 4), XCP_ACK);
  EXPECT_EQ(node_->LastCommand().data, Padded({0xD0, 0x04, 0x11, 0x22, 0x33, 0x44}, 8));
}

TEST_F(ProgrammingTest, StartTimeoutKeepsMaxCtoPgm) {
  StartWith(6);
  node_->SetSilent(true);
  EXPECT_EQ(XCP_ProgramStart(slave_, nullptr, 0), XCP_TIMEOUT);
  std::array<uint8_t, XCP_PACKET_SIZE> queued{};
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, queued.data(), XCP_PACKET_SIZE),
            XCP_QUEUE_EMPTY);
  EXPECT_EQ(ProgramWithBuffer(5, 1), XCP_INVALID_PARAMETER);  // still 6
}

TEST_F(ProgrammingTest, DisconnectRestoresEightBytePackets) {
  StartWith(6);
  std::array<uint8_t, kClassicFrame> response{};
  ASSERT_EQ(XCP_Disconnect(slave_, response.data(), kClassicFrame), XCP_ACK);
  ASSERT_EQ(ProgramWithBuffer(6, 6), XCP_ACK);
  EXPECT_EQ(node_->LastCommand().data, (Bytes{0xD0, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
}

TEST_F(ProgrammingTest, MaxCtoPgmAboveMaxCtoIsRefused) {
  StartWith(16);
  std::array<uint8_t, kClassicFrame> r{};
  EXPECT_EQ(XCP_Program(slave_, 1, Data(), 1, r.data(), kClassicFrame), XCP_CANLIB_FAILURE);
  EXPECT_EQ(XCP_ProgramNext(slave_, 1, Data(), 1, nullptr, 0), XCP_CANLIB_FAILURE);
  EXPECT_EQ(XCP_ProgramMax(slave_, Data(), r.data(), kClassicFrame), XCP_CANLIB_FAILURE);
  EXPECT_EQ(node_->CommandCount(), 0u);
}

TEST_F(ProgrammingTest, NoRoomForDataIsRefusedFirst) {
  StartWith(2);  // R = 0 for AG 1
  std::array<uint8_t, kClassicFrame> r{};
  EXPECT_EQ(XCP_Program(slave_, 0, nullptr, 0, r.data(), 0), XCP_ERR_OUT_OF_RANGE);
  EXPECT_EQ(XCP_ProgramNext(slave_, 1, nullptr, 1, r.data(), 0), XCP_ERR_OUT_OF_RANGE);
  ASSERT_EQ(XCP_ProgramMax(slave_, Data(), r.data(), kClassicFrame), XCP_ACK);  // 1 byte
  EXPECT_EQ(node_->LastCommand().data, Padded({0xC9, 0x11}, 8));
  StartWith(1);
  EXPECT_EQ(XCP_ProgramMax(slave_, Data(), r.data(), 0), XCP_ERR_OUT_OF_RANGE);
  EXPECT_EQ(node_->CommandCount(), 0u);
}

// 20 bytes in four frames of R = 6: PROGRAM, then PROGRAM_NEXT with the
// elements still to come; the node answers only the last frame.
TEST_F(ProgrammingTest, BlockTransferFromOneThread) {
  for (int i = 0; i < 3; ++i) node_->AnswerNext({});
  EXPECT_EQ(XCP_Program(slave_, 20, Data(), 6, nullptr, 0), XCP_ACK);
  EXPECT_EQ(XCP_ProgramNext(slave_, 14, Data() + 6, 6, nullptr, 0), XCP_ACK);
  EXPECT_EQ(XCP_ProgramNext(slave_, 8, Data() + 12, 6, nullptr, 0), XCP_ACK);
  std::array<uint8_t, kClassicFrame> response{};
  ASSERT_EQ(XCP_ProgramNext(slave_, 2, Data() + 18, 2, response.data(), kClassicFrame), XCP_ACK);
  EXPECT_EQ(response[0], 0xFF);

  const std::vector<BusFrame> frames = node_->Commands();
  ASSERT_EQ(frames.size(), 4u);
  const uint8_t codes[] = {0xD0, 0xCA, 0xCA, 0xCA};
  const uint8_t counts[] = {20, 14, 8, 2};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Bytes expected{codes[i], counts[i]};
    const std::size_t bytes = i < 3 ? 6 : 2;
    expected.insert(expected.end(), Data() + 6 * i, Data() + 6 * i + bytes);
    EXPECT_EQ(frames[i].data, Padded(expected, 8)) << "frame " << i;
  }
  std::array<uint8_t, XCP_PACKET_SIZE> queued{};
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, queued.data(), XCP_PACKET_SIZE),
            XCP_QUEUE_EMPTY);
}

}  // namespace
}  // namespace zxcp::test
