#include "session/flash_plan.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace zxcp::session {

namespace {

std::string Hex(uint64_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

uint64_t EndOf(const SectorInfo& sector, uint8_t ag) {
  return uint64_t{sector.start} + sector.length / ag;
}

}  // namespace

Result<FlashPlan> PlanFlash(const formats::MemoryImage& image,
                            const std::vector<SectorInfo>& sectors, uint8_t ag) {
  FlashPlan plan;
  if (image.Empty()) return Fail(MakeError(ErrorKind::kInvalidArgument, "the image holds no data"));
  const std::vector<formats::Segment> runs = image.Segments();
  for (const formats::Segment& run : runs) {
    if (run.data.size() % ag != 0) {
      return Fail(MakeError(ErrorKind::kInvalidArgument,
                            "the run at " + Hex(run.address) + " is no whole number of elements"));
    }
  }
  if (sectors.empty()) {
    for (const formats::Segment& run : runs) {
      SectorInfo range;
      range.start = run.address;
      range.length = static_cast<uint32_t>(run.data.size());
      plan.clear.push_back(range);
    }
    plan.runs = runs;
    return plan;
  }
  std::vector<SectorInfo> byAddress = sectors;
  std::sort(byAddress.begin(), byAddress.end(),
            [](const SectorInfo& a, const SectorInfo& b) { return a.start < b.start; });
  std::vector<bool> touched(byAddress.size(), false);
  std::vector<uint8_t> runSequence;
  for (const formats::Segment& run : runs) {
    uint64_t position = run.address;
    const uint64_t end = run.address + run.data.size() / ag;
    std::optional<uint8_t> sequence;
    while (position < end) {
      // The last sector starting at or before `position`.
      auto after =
          std::upper_bound(byAddress.begin(), byAddress.end(), position,
                           [](uint64_t at, const SectorInfo& sector) { return at < sector.start; });
      if (after == byAddress.begin() || EndOf(*std::prev(after), ag) <= position) {
        return Fail(MakeError(ErrorKind::kInvalidArgument,
                              "data at " + Hex(position) + " lie outside every flash sector"));
      }
      const auto index = static_cast<std::size_t>(std::prev(after) - byAddress.begin());
      touched[index] = true;
      if (!sequence) sequence = byAddress[index].programSequence;
      position = std::min(end, EndOf(byAddress[index], ag));
    }
    runSequence.push_back(sequence.value_or(0));
  }
  for (std::size_t i = 0; i < byAddress.size(); ++i) {
    if (touched[i]) plan.clear.push_back(byAddress[i]);
  }
  std::stable_sort(plan.clear.begin(), plan.clear.end(),
                   [](const SectorInfo& a, const SectorInfo& b) {
                     return std::tie(a.clearSequence, a.start) < std::tie(b.clearSequence, b.start);
                   });
  std::vector<std::size_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return runSequence[a] < runSequence[b]; });
  for (std::size_t i : order) plan.runs.push_back(runs[i]);
  return plan;
}

}  // namespace zxcp::session
