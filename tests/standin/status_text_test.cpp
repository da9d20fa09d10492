// Status texts of CanLibGetErrorText.
#include <array>
#include <cstring>

#include "standin_fixture.h"

namespace zbtest {
namespace {

using StatusTextTest = StandinTest;
using Text = std::array<char, kCanLibMaxTextLength>;
constexpr char kUntouched = '\x7F';

// Statuses that the library itself gives for common mistakes.
std::vector<uint32_t> StatusesOfTheLibrary() {
  std::vector<uint32_t> statuses{kOk};
  CanFrame frame{};
  EXPECT_EQ(Open(kA, Kind::kClassic), kOk);
  statuses.push_back(CanLibRead(kA, &frame, nullptr));  // empty
  statuses.push_back(Open(kA, Kind::kClassic));         // already open
  statuses.push_back(Open(kFirstIllegalChannel, Kind::kClassic));
  statuses.push_back(CanLibRead(kB, &frame, nullptr));  // not open
  statuses.push_back(WriteClassic(kA, Classic(0x100, 9)));
  statuses.push_back(WriteFd(kA, Fd(0x100, 1)));  // classic channel
  uint32_t value = 0;
  statuses.push_back(
      CanLibGetValue(kA, kCanLibParameterChannelAvailable + 1, &value, sizeof value));
  return statuses;
}

TEST_F(StatusTextTest, EveryStatusOfTheLibraryHasAText) {
  for (uint32_t status : StatusesOfTheLibrary()) {
    Text text;
    text.fill(kUntouched);
    ASSERT_EQ(CanLibGetErrorText(status, kCanLibLanguageEnglish, text.data()), kOk) << status;
    const std::size_t length = strnlen(text.data(), text.size());
    EXPECT_GT(length, 0u) << status;
    EXPECT_LT(length, text.size()) << status;
  }
}

TEST_F(StatusTextTest, DifferentFailuresHaveDifferentTexts) {
  std::vector<std::string> texts;
  const uint32_t illegal = Open(kFirstIllegalChannel, Kind::kClassic);
  CanFrame frame{};
  const uint32_t notOpen = CanLibRead(kA, &frame, nullptr);
  ASSERT_NE(illegal, notOpen);
  for (uint32_t status : {kOk, illegal, notOpen}) {
    Text text{};
    ASSERT_EQ(CanLibGetErrorText(status, kCanLibLanguageEnglish, text.data()), kOk);
    texts.emplace_back(text.data());
  }
  EXPECT_NE(texts[0], texts[1]);
  EXPECT_NE(texts[1], texts[2]);
}

TEST_F(StatusTextTest, UnknownStatusWritesNothing) {
  for (uint32_t status : {0x7FFFFFF0u, 0x7FFF0000u}) {
    Text text;
    text.fill(kUntouched);
    EXPECT_TRUE(Failed(CanLibGetErrorText(status, kCanLibLanguageEnglish, text.data()))) << status;
    for (char c : text) EXPECT_EQ(c, kUntouched);
  }
}

TEST_F(StatusTextTest, NullTextIsRefused) {
  EXPECT_TRUE(Failed(CanLibGetErrorText(kOk, kCanLibLanguageEnglish, nullptr)));
}

}  // namespace
}  // namespace zbtest
