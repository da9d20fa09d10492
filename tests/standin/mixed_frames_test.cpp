// Classic and CAN FD channels on one bus: which frames pass, which calls
// are refused.
#include "standin_fixture.h"

namespace zbtest {
namespace {

enum class Outcome {
  kArrives,        // the reader reads the frame as written
  kDoesNotArrive,  // the write succeeds, the reader's queue stays empty
  kWriteRefused,   // the write fails; nothing arrives
  kReadRefused,    // the write succeeds; the reader's read call fails
};

enum class Call { kClassic, kFd };  // which write or read function

struct MixedCase {
  const char* name;
  Kind writer;
  Call write;
  CanFdFrame frame;  // passed to CanLibWrite as a classic record when write is kClassic
  Kind reader;
  Call read;
  Outcome outcome;
};

constexpr auto kFdBrs = static_cast<uint8_t>(kFd | kBitRateSwitch);

const MixedCase kCases[] = {
    {"ClassicFromClassicToFd", Kind::kClassic, Call::kClassic, Fd(0x10, 3, 0), Kind::kFd, Call::kFd,
     Outcome::kArrives},
    {"ClassicFromFdToClassic", Kind::kFd, Call::kClassic, Fd(0x11, 8, kExtended), Kind::kClassic,
     Call::kClassic, Outcome::kArrives},
    {"ClassicInFdRecordToClassic", Kind::kFd, Call::kFd, Fd(0x12, 5, 0), Kind::kClassic,
     Call::kClassic, Outcome::kArrives},
    {"FdToFd", Kind::kFd, Call::kFd, Fd(0x13, 12, kFdBrs), Kind::kFd, Call::kFd, Outcome::kArrives},
    {"FdNotToClassic", Kind::kFd, Call::kFd, Fd(0x14, 9, kFd), Kind::kClassic, Call::kClassic,
     Outcome::kDoesNotArrive},
    {"ShortFdNotToClassic", Kind::kFd, Call::kFd, Fd(0x15, 2, kFd), Kind::kClassic, Call::kClassic,
     Outcome::kDoesNotArrive},
    {"WriteFdOnClassicChannel", Kind::kClassic, Call::kFd, Fd(0x16, 2, 0), Kind::kFd, Call::kFd,
     Outcome::kWriteRefused},
    {"ClassicLength9", Kind::kClassic, Call::kClassic, Fd(0x17, 9, 0), Kind::kClassic,
     Call::kClassic, Outcome::kWriteRefused},
    {"ClassicLength9OnFdChannel", Kind::kFd, Call::kClassic, Fd(0x18, 9, 0), Kind::kFd, Call::kFd,
     Outcome::kWriteRefused},
    {"ClassicRecordWithFdBit", Kind::kFd, Call::kClassic, Fd(0x19, 2, kFd), Kind::kFd, Call::kFd,
     Outcome::kWriteRefused},
    {"LengthCode16", Kind::kFd, Call::kFd, Fd(0x1A, 16, kFd), Kind::kFd, Call::kFd,
     Outcome::kWriteRefused},
    {"ClassicLengthCode9InFdRecord", Kind::kFd, Call::kFd, Fd(0x1B, 9, 0), Kind::kFd, Call::kFd,
     Outcome::kWriteRefused},
    {"BitRateSwitchWithoutFd", Kind::kFd, Call::kFd, Fd(0x1C, 4, kBitRateSwitch), Kind::kFd,
     Call::kFd, Outcome::kWriteRefused},
    {"ReadFdOnClassicChannel", Kind::kClassic, Call::kClassic, Fd(0x1D, 1, 0), Kind::kClassic,
     Call::kFd, Outcome::kReadRefused},
};

class MixedFrameTest : public StandinTest, public ::testing::WithParamInterface<MixedCase> {};

TEST_P(MixedFrameTest, FollowsTheRules) {
  const MixedCase& c = GetParam();
  ASSERT_EQ(Open(kA, c.writer), kOk);
  ASSERT_EQ(Open(kB, c.reader), kOk);
  const uint32_t written =
      c.write == Call::kFd ? WriteFd(kA, c.frame) : WriteClassic(kA, ToClassic(c.frame));
  if (c.outcome == Outcome::kWriteRefused) {
    EXPECT_TRUE(Failed(written));
  } else {
    ASSERT_EQ(written, kOk);
  }

  CanFdFrame got{};
  uint32_t status = 0;
  if (c.read == Call::kFd) {
    status = CanLibReadFD(kB, &got, nullptr);
  } else {
    CanFrame classic{};
    status = CanLibRead(kB, &classic, nullptr);
    got = ToFd(classic);
  }
  switch (c.outcome) {
    case Outcome::kArrives:
      ASSERT_EQ(status, kOk);
      EXPECT_EQ(Describe(got), Describe(c.frame));
      break;
    case Outcome::kDoesNotArrive:
    case Outcome::kWriteRefused:
      EXPECT_TRUE(IsReceiveQueueEmpty(status)) << std::hex << status;
      break;
    case Outcome::kReadRefused:
      EXPECT_TRUE(Failed(status)) << std::hex << status;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MixedFrameTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MixedReadTest = StandinTest;

// A classic read on an FD-opened channel cannot hold an FD frame: it fails
// for that frame, which is gone, and goes on with the next.
TEST_F(MixedReadTest, ClassicReadOnFdChannelPassesOverFdFrames) {
  ASSERT_EQ(Open(kA, Kind::kFd), kOk);
  ASSERT_EQ(Open(kB, Kind::kFd), kOk);
  ASSERT_EQ(WriteClassic(kA, Classic(0x100, 2)), kOk);
  ASSERT_EQ(WriteFd(kA, Fd(0x101, 10)), kOk);
  ASSERT_EQ(WriteClassic(kA, Classic(0x102, 3)), kOk);

  CanFrame frame{};
  ASSERT_EQ(CanLibRead(kB, &frame, nullptr), kOk);
  EXPECT_EQ(Describe(frame), Describe(Classic(0x100, 2)));
  EXPECT_TRUE(Failed(CanLibRead(kB, &frame, nullptr)));
  ASSERT_EQ(CanLibRead(kB, &frame, nullptr), kOk);
  EXPECT_EQ(Describe(frame), Describe(Classic(0x102, 3)));
  EXPECT_TRUE(IsReceiveQueueEmpty(CanLibRead(kB, &frame, nullptr)));
}

}  // namespace
}  // namespace zbtest
