// The C boundary: every export runs its body through one guard, which turns
// any exception into a result code and answers 0x500 when the registry was
// not created at load.
#pragma once

#include <exception>
#include <utility>

#include "api/result_codes.h"
#include "core/manager.h"

namespace zxcp {

// The registry of the loaded library; null before load, after unload and if
// it could not be created (api/library.cpp).
clsXCPManager* TheRegistry();

// Runs body(registry). An allocation or OS-resource failure deep inside an
// operation becomes 0x400 (no room for what the call must hold); no
// exception crosses an export.
template <typename Body>
ResultCode AtBoundary(clsXCPManager* registry, Body&& body) noexcept {
  if (registry == nullptr) return rc::kInvalidHandle;
  try {
    return std::forward<Body>(body)(*registry);
  } catch (...) {
    return rc::kNoFreeSlot;
  }
}

}  // namespace zxcp
