// The 64 exports as fuzz actions: each draws its arguments from the input,
// calls its export once and returns the result.
#pragma once

#include <array>
#include <cstddef>

#include "ZorliXCP.h"
#include "session.h"

namespace zxcp::fuzz {

struct ExportAction {
  const char* name;
  ResultCode (*run)(Session&);
};

constexpr std::size_t kExportCount = 64;
// In ordinal order.
extern const std::array<ExportAction, kExportCount> kExportActions;

}  // namespace zxcp::fuzz
