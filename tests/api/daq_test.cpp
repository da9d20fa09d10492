// DAQ commands through the exports: frames in both byte orders, the copy
// of the response, send-only calls, the caller checks, and the command
// that CAN does not offer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "frame_table.h"

namespace zxcp::test {
namespace {

constexpr ODTEntryConfig kEntry{0x05, 0x04, 0x01, 0x11223344};
constexpr DAQListModeConfig kMode{0x0102, 0x0304, 0x07, 0x09};

const FrameRow kDaqFrames[] = {
    {"SetDAQListPointer_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_SetDAQListPointer(s, 0x0102, 3, 4, r, l); },
     {0xE2, 0x00, 0x02, 0x01, 0x03, 0x04}},
    {"SetDAQListPointer_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_SetDAQListPointer(s, 0x0102, 3, 4, r, l); },
     {0xE2, 0x00, 0x01, 0x02, 0x03, 0x04}},
    {"WriteDAQListEntry_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_WriteDAQListEntry(s, kEntry, r, l); },
     {0xE1, 0x05, 0x04, 0x01, 0x44, 0x33, 0x22, 0x11}},
    {"WriteDAQListEntry_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_WriteDAQListEntry(s, kEntry, r, l); },
     {0xE1, 0x05, 0x04, 0x01, 0x11, 0x22, 0x33, 0x44}},
    {"SetDAQListMode_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_SetDAQListMode(s, 0x10, kMode, r, l); },
     {0xE0, 0x10, 0x02, 0x01, 0x04, 0x03, 0x07, 0x09}},
    {"SetDAQListMode_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_SetDAQListMode(s, 0x10, kMode, r, l); },
     {0xE0, 0x10, 0x01, 0x02, 0x03, 0x04, 0x07, 0x09}},
    {"StartStopDAQList_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_StartStopDAQList(s, 1, 0x0102, r, l); },
     {0xDE, 0x01, 0x02, 0x01}},
    {"StartStopDAQList_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_StartStopDAQList(s, 1, 0x0102, r, l); },
     {0xDE, 0x01, 0x01, 0x02}},
    {"StartStopSynchronizedDAQList",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_StartStopSynchronizedDAQList(s, 2, r, l); },
     {0xDD, 0x02}},
    {"ReadDAQListEntry",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ReadDAQListEntry(s, r, l); },
     {0xDB}},
    {"GetDAQClock",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetDAQClock(s, r, l); },
     {0xDC}},
    {"GetDAQProcessorInformation",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetDAQProcessorInformation(s, r, l); },
     {0xDA}},
    {"GetDAQResolutionInformation",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetDAQResolutionInformation(s, r, l); },
     {0xD9}},
    {"GetDAQListMode_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetDAQListMode(s, 0x0102, r, l); },
     {0xDF, 0x00, 0x02, 0x01}},
    {"GetDAQListMode_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetDAQListMode(s, 0x0102, r, l); },
     {0xDF, 0x00, 0x01, 0x02}},
    {"GetEventChannelInformation_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) {
       return XCP_GetEventChannelInformation(s, 0x0304, r, l);
     },
     {0xD7, 0x00, 0x03, 0x04}},
    {"ClearDAQList_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ClearDAQList(s, 0x0102, r, l); },
     {0xE3, 0x00, 0x02, 0x01}},
    {"GetDAQListInformation_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetDAQListInformation(s, 0x0102, r, l); },
     {0xD8, 0x00, 0x01, 0x02}},
    {"FreeDAQLists",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_FreeDAQLists(s, r, l); },
     {0xD6}},
    {"AllocateDAQLists_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_AllocateDAQLists(s, 0x0102, r, l); },
     {0xD5, 0x00, 0x01, 0x02}},
    {"AllocateODT_Intel",
     kIntel,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_AllocateODT(s, 0x0102, 5, r, l); },
     {0xD4, 0x00, 0x02, 0x01, 0x05}},
    {"AllocateODTEntry_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_AllocateODTEntry(s, 0x0102, 5, 6, r, l); },
     {0xD3, 0x00, 0x01, 0x02, 0x05, 0x06}},
};

using DaqFrames = FrameTableTest;
TEST_P(DaqFrames, SendsTheFrameAndCopiesTheAnswer) { ExpectRow(); }
INSTANTIATE_TEST_SUITE_P(Daq, DaqFrames, ::testing::ValuesIn(kDaqFrames), FrameRowName);

using DaqTest = XcpApiTest;

TEST_F(DaqTest, CopiesAtMostMaxCtoAndBufferLength) {
  const Bytes answer{0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  node_->AnswerAll(answer);
  std::array<uint8_t, 100> large{};
  large.fill(kUntouched);
  ASSERT_EQ(XCP_GetDAQClock(slave_, large.data(), static_cast<uint8_t>(large.size())), XCP_ACK);
  EXPECT_EQ(Bytes(large.begin(), large.begin() + 8), answer);
  for (std::size_t i = answer.size(); i < large.size(); ++i) EXPECT_EQ(large[i], kUntouched);

  std::array<uint8_t, 8> small{};
  small.fill(kUntouched);
  ASSERT_EQ(XCP_GetDAQClock(slave_, small.data(), 4), XCP_ACK);
  EXPECT_EQ(Bytes(small.begin(), small.end()),
            (Bytes{0xFF, 0x01, 0x02, 0x03, kUntouched, kUntouched, kUntouched, kUntouched}));
}

TEST_F(DaqTest, WithoutBufferTheAnswerIsQueued) {
  node_->AnswerAll({0xFF, 0x42});
  ASSERT_EQ(XCP_FreeDAQLists(slave_, nullptr, 0), XCP_ACK);
  // The poll timer delivers the answer; wait for it without timing it.
  std::array<uint8_t, XCP_PACKET_SIZE> packet{};
  ASSERT_EQ(DequeueWithin(XCP_COMMAND_QUEUE, packet.data(), XCP_PACKET_SIZE), XCP_ACK);
  EXPECT_EQ(packet[0], 0xFF);
  EXPECT_EQ(packet[1], 0x42);
}

TEST_F(DaqTest, UnansweredCommandTimesOutAndCopiesNothing) {
  node_->SetSilent(true);
  std::array<uint8_t, 8> response{};
  response.fill(kUntouched);
  EXPECT_EQ(XCP_GetDAQListMode(slave_, 1, response.data(), 8), XCP_TIMEOUT);
  for (uint8_t byte : response) EXPECT_EQ(byte, kUntouched);
}

TEST_F(DaqTest, BufferLengthThenBusyWhileAnotherCommandWaits) {
  BeginBusy();
  std::array<uint8_t, 8> response{};
  EXPECT_EQ(XCP_ClearDAQList(slave_, 1, response.data(), 0), XCP_BUFFER_TOO_SMALL);
  EXPECT_EQ(XCP_ClearDAQList(slave_, 1, response.data(), 8), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(XCP_StartStopSynchronizedDAQList(slave_, 0, nullptr, 0), XCP_ERR_CMD_BUSY);
  EXPECT_EQ(node_->CommandCount(), 1u);  // the waiting GET_STATUS alone
  EXPECT_EQ(EndBusy(), XCP_ACK);
}

TEST_F(DaqTest, WriteDAQListEntriesIsNotAvailable) {
  std::array<uint8_t, 8> response{};
  EXPECT_EQ(XCP_WriteDAQListEntries(slave_, 0, 0, nullptr, 0), XCP_NOT_AVAILABLE);
  EXPECT_EQ(XCP_WriteDAQListEntries(slave_, 0xFFFFFFFF, 1, response.data(), 0), XCP_NOT_AVAILABLE);
  // An empty slot of an open channel, then a handle of no channel.
  EXPECT_EQ(XCP_WriteDAQListEntries(slave_ + 1, 1, 2, response.data(), 8), XCP_NOT_AVAILABLE);
  EXPECT_EQ(XCP_WriteDAQListEntries(0, 1, 2, response.data(), 8), XCP_INVALID_HANDLE);
  EXPECT_EQ(node_->CommandCount(), 0u);
}

}  // namespace
}  // namespace zxcp::test
