// The C boundary: every export but XCP_GetErrorText (which throws nothing
// and needs no registry) runs its body through one guard, which answers
// 0x500 when the registry was not created at load and turns an exception
// into a result code by the failure policy (failure_policy.h).
#pragma once

#include <utility>

#include "failure_policy.h"
#include "manager.h"
#include "result_codes.h"

namespace zxcp {

// The registry of the loaded library; null before load, after unload and if
// it could not be created (api/library.cpp).
clsXCPManager* TheRegistry();

// Runs body(registry). An allocation or OS-resource failure deep inside an
// operation becomes 0x400 (no room for what the call must hold); a logic
// error stops a debug build and is 0x400 in a release build. No exception
// crosses an export.
template <typename Body>
ResultCode AtBoundary(clsXCPManager* registry, Body&& body) noexcept {
  if (registry == nullptr) return rc::kInvalidHandle;
  try {
    return std::forward<Body>(body)(*registry);
  } catch (...) {
    OnExceptionAtBoundary();
    return rc::kNoFreeSlot;
  }
}

}  // namespace zxcp
