#include "session/block_sizer.h"

#include <algorithm>

namespace zxcp::session {

BlockSizer::BlockSizer(std::size_t maxFrames, std::size_t frameBytes)
    : frameBytes_(frameBytes), candidates_(std::min(kCandidates, maxFrames)), frames_(maxFrames) {
  for (std::size_t i = 0; i < candidates_; ++i) trials_[i].frames = maxFrames - i;
}

void BlockSizer::Record(std::size_t bytes, std::chrono::nanoseconds took) {
  if (trying_ >= candidates_ || bytes != BlockBytes()) return;
  Trial& trial = trials_[trying_];
  trial.bytes += bytes;
  trial.took += took;
  if (++trial.blocks < kTrials) return;
  if (++trying_ < candidates_) {
    frames_ = trials_[trying_].frames;
    return;
  }
  Settle();
}

void BlockSizer::Settle() {
  // Bytes per second compared without division: a.bytes / a.took > b.bytes / b.took.
  const auto faster = [](const Trial& a, const Trial& b) {
    return static_cast<double>(a.bytes) * static_cast<double>(b.took.count()) >
           static_cast<double>(b.bytes) * static_cast<double>(a.took.count());
  };
  const Trial* best = &trials_[0];
  for (std::size_t i = 1; i < candidates_; ++i) {
    if (faster(trials_[i], *best)) best = &trials_[i];
  }
  frames_ = best->frames;
}

}  // namespace zxcp::session
