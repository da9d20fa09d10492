// What a flash sequence will do, worked out from the image and the
// slave's sectors before anything is sent: which sectors to clear, in
// their clear sequence, and which runs to program, in their sectors'
// program sequence. Data outside every sector refuse the whole image.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/memory_image.h"
#include "session/error.h"
#include "session/slave_info.h"

namespace zxcp::session {

struct FlashPlan {
  std::vector<SectorInfo> clear;
  std::vector<formats::Segment> runs;
};

// Image addresses are slave addresses of `ag`-byte elements; a sector
// covers length / ag of them from its start. Without sectors (a slave
// that does not report them) every run is cleared as it is.
Result<FlashPlan> PlanFlash(const formats::MemoryImage& image,
                            const std::vector<SectorInfo>& sectors, uint8_t ag);

}  // namespace zxcp::session
