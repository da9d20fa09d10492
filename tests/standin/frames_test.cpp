// Frames between opened channels: delivery, order, flags, the empty queue.
#include <algorithm>

#include "standin_fixture.h"

namespace zbtest {
namespace {

using FrameTest = StandinTest;

TEST_F(FrameTest, ClassicFramesReachEveryOtherOpenChannelInOrder) {
  for (uint32_t channel : {kA, kB, kC}) ASSERT_EQ(Open(channel, Kind::kClassic), kOk);
  const std::vector<CanFrame> sent{Classic(0x123, 3), Classic(0x1ABCDEF0, 0, kExtended),
                                   Classic(0x7FF, 8, 0, 0xF0), Classic(0x000, 1, 0, 0xFF),
                                   Classic(0x1FFFFFFF, 8, kExtended, 0x10)};
  for (const CanFrame& frame : sent) ASSERT_EQ(WriteClassic(kA, frame), kOk);

  EXPECT_EQ(Describe(DrainClassic(kB)), Describe(sent));
  EXPECT_EQ(Describe(DrainClassic(kC)), Describe(sent));
  EXPECT_TRUE(DrainClassic(kA).empty()) << "the writer does not hear itself";
}

TEST_F(FrameTest, FdFramesKeepLengthFlagsAndData) {
  ASSERT_EQ(Open(kA, Kind::kFd), kOk);
  ASSERT_EQ(Open(kB, Kind::kFd), kOk);
  std::vector<CanFdFrame> sent;
  for (uint8_t lengthCode = 0; lengthCode <= 15; ++lengthCode) {
    const auto brs = static_cast<uint8_t>(lengthCode % 2 == 0 ? kBitRateSwitch : 0);
    const auto extended = static_cast<uint8_t>(lengthCode % 3 == 0 ? kExtended : 0);
    const uint32_t id = extended != 0 ? 0x18DA0000u + lengthCode : 0x700u + lengthCode;
    sent.push_back(Fd(id, lengthCode, static_cast<uint8_t>(kFd | brs | extended), lengthCode));
  }
  for (const CanFdFrame& frame : sent) ASSERT_EQ(WriteFd(kA, frame), kOk);
  EXPECT_EQ(Describe(DrainFd(kB)), Describe(sent));
}

TEST_F(FrameTest, ReadOfAnEmptyQueueSaysSo) {
  ASSERT_EQ(Open(kA, Kind::kClassic), kOk);
  ASSERT_EQ(Open(kB, Kind::kFd), kOk);
  CanFrame classic{};
  CanFdFrame fd{};
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(IsReceiveQueueEmpty(CanLibRead(kA, &classic, nullptr)));
    EXPECT_TRUE(IsReceiveQueueEmpty(CanLibReadFD(kB, &fd, nullptr)));
  }
  ASSERT_EQ(WriteClassic(kB, Classic(0x100, 1)), kOk);
  EXPECT_EQ(CanLibRead(kA, &classic, nullptr), kOk);
  EXPECT_TRUE(IsReceiveQueueEmpty(CanLibRead(kA, &classic, nullptr)));
}

TEST_F(FrameTest, ReadsLeaveTheReservedBytesAlone) {
  ASSERT_EQ(Open(kA, Kind::kFd), kOk);
  ASSERT_EQ(Open(kB, Kind::kFd), kOk);
  ASSERT_EQ(Open(kC, Kind::kClassic), kOk);
  ASSERT_EQ(WriteClassic(kA, Classic(0x100, 8)), kOk);
  ASSERT_EQ(WriteFd(kA, Fd(0x101, 15)), kOk);
  constexpr uint8_t kMark = 0xEE;
  CanFrame classic{};
  std::fill(std::begin(classic.reserved), std::end(classic.reserved), kMark);
  CanFdFrame fd{};
  std::fill(std::begin(fd.reserved), std::end(fd.reserved), kMark);
  ASSERT_EQ(CanLibRead(kC, &classic, nullptr), kOk);
  for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(CanLibReadFD(kB, &fd, nullptr), kOk);
  for (uint8_t byte : classic.reserved) EXPECT_EQ(byte, kMark);
  for (uint8_t byte : fd.reserved) EXPECT_EQ(byte, kMark);
}

TEST_F(FrameTest, BusesAreSeparate) {
  ZbSim_SetChannelBus(kB, kOtherBus);
  for (uint32_t channel : {kA, kB, kC}) ASSERT_EQ(Open(channel, Kind::kClassic), kOk);
  ASSERT_EQ(WriteClassic(kA, Classic(0x100, 1)), kOk);
  ASSERT_EQ(WriteClassic(kB, Classic(0x200, 1)), kOk);
  EXPECT_EQ(Describe(DrainClassic(kC)), Describe(std::vector<CanFrame>{Classic(0x100, 1)}));
  EXPECT_TRUE(DrainClassic(kA).empty());
  EXPECT_TRUE(DrainClassic(kB).empty());
}

}  // namespace
}  // namespace zbtest
