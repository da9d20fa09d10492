// Opening and closing channels, and the availability parameter.
#include <array>

#include "standin_fixture.h"

namespace zbtest {
namespace {

constexpr uint32_t kValueLength = 4;

using OpenCloseTest = StandinTest;

TEST_F(OpenCloseTest, EveryChannelIsAvailableByDefault) {
  for (uint32_t channel : {0u, kA, 0x7FFu, kLastChannel}) {
    uint32_t value = 0;
    EXPECT_EQ(CanLibGetValue(channel, kCanLibParameterChannelAvailable, &value, kValueLength), kOk);
    EXPECT_EQ(value & kCanLibChannelAvailableBit, kCanLibChannelAvailableBit) << channel;
  }
}

TEST_F(OpenCloseTest, AvailabilityDecidesWhetherAChannelOpens) {
  ZbSim_SetChannelAvailability(kA, 0);
  uint32_t value = ~0u;
  ASSERT_EQ(CanLibGetValue(kA, kCanLibParameterChannelAvailable, &value, kValueLength), kOk);
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(Failed(Open(kA, Kind::kClassic)));
  EXPECT_TRUE(Failed(Open(kA, Kind::kFd)));

  ZbSim_SetChannelAvailability(kA, kCanLibChannelAvailableBit);
  EXPECT_EQ(Open(kA, Kind::kClassic), kOk);
}

TEST_F(OpenCloseTest, GetValueRefusesWhatItDoesNotKnow) {
  struct Query {
    const char* what;
    uint32_t channel;
    uint32_t parameter;
    uint32_t length;
    bool nullBuffer;
  };
  const Query queries[] = {
      {"parameter 12", kA, 12, kValueLength, false},
      {"parameter 14", kA, 14, kValueLength, false},
      {"parameter 0", kA, 0, kValueLength, false},
      {"length 0", kA, kCanLibParameterChannelAvailable, 0, false},
      {"length 2", kA, kCanLibParameterChannelAvailable, 2, false},
      {"length 8", kA, kCanLibParameterChannelAvailable, 8, false},
      {"illegal handle", kFirstIllegalChannel, kCanLibParameterChannelAvailable, kValueLength,
       false},
      {"null buffer", kA, kCanLibParameterChannelAvailable, kValueLength, true},
  };
  constexpr uint8_t kUntouched = 0xAB;
  for (const Query& query : queries) {
    std::array<uint8_t, 8> buffer{};
    buffer.fill(kUntouched);
    const uint32_t status = CanLibGetValue(
        query.channel, query.parameter, query.nullBuffer ? nullptr : buffer.data(), query.length);
    EXPECT_TRUE(Failed(status)) << query.what;
    for (uint8_t byte : buffer) EXPECT_EQ(byte, kUntouched) << query.what;
  }
}

class OpenFunctionTest : public StandinTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(OpenFunctionTest, OpensOnceAndClosesOnce) {
  ASSERT_EQ(Open(kA, GetParam()), kOk);
  EXPECT_TRUE(Failed(Open(kA, Kind::kClassic)));
  EXPECT_TRUE(Failed(Open(kA, Kind::kFd)));
  EXPECT_EQ(CanLibUninitialize(kA), kOk);
  EXPECT_TRUE(Failed(CanLibUninitialize(kA)));
  EXPECT_EQ(Open(kA, GetParam()), kOk);
}

TEST_P(OpenFunctionTest, OpensTheFirstAndTheLastChannel) {
  EXPECT_EQ(Open(0, GetParam()), kOk);
  EXPECT_EQ(Open(kLastChannel, GetParam()), kOk);
  EXPECT_EQ(CanLibUninitialize(0), kOk);
  EXPECT_EQ(CanLibUninitialize(kLastChannel), kOk);
}

TEST_P(OpenFunctionTest, RefusesIllegalHandles) {
  for (uint32_t channel : {kFirstIllegalChannel, 0xFFFFu, 0xFFFFFFFFu}) {
    EXPECT_TRUE(Failed(Open(channel, GetParam()))) << std::hex << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OpenFunctionTest, ::testing::Values(Kind::kClassic, Kind::kFd),
                         [](const auto& info) {
                           return info.param == Kind::kFd ? std::string("Fd")
                                                          : std::string("Classic");
                         });

TEST_F(OpenCloseTest, ChannelsThatAreNotOpenNeitherReadNorWrite) {
  ASSERT_EQ(Open(kB, Kind::kFd), kOk);
  ASSERT_EQ(CanLibUninitialize(kB), kOk);
  for (uint32_t channel : {kA, kB, kFirstIllegalChannel}) {
    CanFrame classic = Classic(0x100, 1);
    CanFdFrame fd = Fd(0x100, 1);
    EXPECT_TRUE(Failed(CanLibRead(channel, &classic, nullptr))) << channel;
    EXPECT_TRUE(Failed(CanLibReadFD(channel, &fd, nullptr))) << channel;
    EXPECT_TRUE(Failed(CanLibWrite(channel, &classic))) << channel;
    EXPECT_TRUE(Failed(CanLibWriteFD(channel, &fd))) << channel;
    EXPECT_TRUE(Failed(CanLibUninitialize(channel))) << channel;
  }
}

TEST_F(OpenCloseTest, ClosingDiscardsWaitingFrames) {
  ASSERT_EQ(Open(kA, Kind::kClassic), kOk);
  ASSERT_EQ(Open(kB, Kind::kClassic), kOk);
  ASSERT_EQ(WriteClassic(kA, Classic(0x100, 2)), kOk);
  ASSERT_EQ(CanLibUninitialize(kB), kOk);
  ASSERT_EQ(Open(kB, Kind::kClassic), kOk);
  EXPECT_TRUE(DrainClassic(kB).empty());
}

TEST_F(OpenCloseTest, NullRecordsAreRefused) {
  ASSERT_EQ(Open(kA, Kind::kClassic), kOk);
  ASSERT_EQ(Open(kB, Kind::kFd), kOk);
  EXPECT_TRUE(Failed(CanLibRead(kA, nullptr, nullptr)));
  EXPECT_TRUE(Failed(CanLibWrite(kA, nullptr)));
  EXPECT_TRUE(Failed(CanLibReadFD(kB, nullptr, nullptr)));
  EXPECT_TRUE(Failed(CanLibWriteFD(kB, nullptr)));
}

}  // namespace
}  // namespace zbtest
