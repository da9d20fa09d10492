// The process-end flag, the same on every system; only Windows sets it.
#include <atomic>

#include "platform.h"

namespace zxcp::platform {

namespace {
std::atomic<bool> gProcessEnding{false};
}  // namespace

void NoteProcessEnding() { gProcessEnding.store(true, std::memory_order_release); }

bool ProcessEnding() { return gProcessEnding.load(std::memory_order_acquire); }

}  // namespace zxcp::platform
