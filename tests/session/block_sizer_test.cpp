// The block sizer against block timings of a bus read at 1 ms ticks.
#include "session/block_sizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zxcp::session {
namespace {

using std::chrono::nanoseconds;
constexpr std::size_t kFrameBytes = 6;
constexpr std::size_t kMaxFrames = 42;

// A block of `frames` on a 1 Mbit/s bus (135 µs a frame, a 65 µs answer,
// `latency` before the answer is on the wire) seen at the next 1 ms tick.
nanoseconds TickedBlockTime(std::size_t frames, double latencyUs) {
  const double us = static_cast<double>(frames) * 135.0 + 65.0 + latencyUs;
  return nanoseconds(static_cast<long long>(std::ceil(us / 1000.0) * 1e6));
}

std::size_t SettledFrames(BlockSizer& sizer, double latencyUs) {
  for (std::size_t block = 0; block < BlockSizer::kCandidates * BlockSizer::kTrials; ++block) {
    const std::size_t frames = sizer.BlockBytes() / kFrameBytes;
    sizer.Record(sizer.BlockBytes(), TickedBlockTime(frames, latencyUs));
  }
  return sizer.BlockBytes() / kFrameBytes;
}

TEST(BlockSizer, StartsWithTheLargestBlock) {
  BlockSizer sizer(kMaxFrames, kFrameBytes);
  EXPECT_EQ(sizer.BlockBytes(), kMaxFrames * kFrameBytes);
}

TEST(BlockSizer, KeepsTheSizeThatMovesMostBytes) {
  struct Case {
    double latencyUs;
    std::size_t frames;  // the most bytes per tick-rounded block time
  };
  // 42 frames and the answer take 5.735 ms: 0.3 ms later they spill into a
  // seventh tick where 41 (5.6 ms) do not; 0.45 ms later 41 spill too and
  // 40 (5.465 ms) still fit.
  for (const Case& c : {Case{100, 42}, Case{300, 41}, Case{450, 40}}) {
    BlockSizer sizer(kMaxFrames, kFrameBytes);
    EXPECT_EQ(SettledFrames(sizer, c.latencyUs), c.frames) << c.latencyUs << " us";
  }
}

TEST(BlockSizer, AFewBlocksDelayedByTheHostDoNotDecide) {
  BlockSizer sizer(kMaxFrames, kFrameBytes);
  // Every size takes six ticks, but one of the largest blocks was held up
  // by a whole tick: the largest still moves the most.
  std::size_t block = 0;
  while (block < BlockSizer::kCandidates * BlockSizer::kTrials) {
    const std::size_t frames = sizer.BlockBytes() / kFrameBytes;
    const bool delayed = frames == kMaxFrames && block == 0;
    sizer.Record(sizer.BlockBytes(), std::chrono::milliseconds(delayed ? 7 : 6));
    ++block;
  }
  EXPECT_EQ(sizer.BlockBytes(), kMaxFrames * kFrameBytes);
}

TEST(BlockSizer, ASizeThatOftenSpillsIntoAnotherTickLoses) {
  BlockSizer sizer(kMaxFrames, kFrameBytes);
  // Half of the largest blocks take seven ticks, the rest six; one frame
  // less always takes six.
  std::size_t block = 0;
  while (block < BlockSizer::kCandidates * BlockSizer::kTrials) {
    const std::size_t frames = sizer.BlockBytes() / kFrameBytes;
    const bool spills = frames == kMaxFrames && block % 2 == 0;
    sizer.Record(sizer.BlockBytes(), std::chrono::milliseconds(spills ? 7 : 6));
    ++block;
  }
  EXPECT_EQ(sizer.BlockBytes(), (kMaxFrames - 1) * kFrameBytes);
}

TEST(BlockSizer, ShortBlocksAndFewFramesLeaveItAlone) {
  BlockSizer sizer(kMaxFrames, kFrameBytes);
  // A transfer's short last block does not count as a trial.
  for (int i = 0; i < 100; ++i) sizer.Record(kFrameBytes, nanoseconds(1));
  EXPECT_EQ(sizer.BlockBytes(), kMaxFrames * kFrameBytes);
  // With fewer frames than candidates, only those sizes are tried.
  BlockSizer two(2, kFrameBytes);
  EXPECT_EQ(SettledFrames(two, 0), 2u);
}

}  // namespace
}  // namespace zxcp::session
