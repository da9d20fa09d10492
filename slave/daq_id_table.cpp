#include "daq_id_table.h"

namespace zxcp {

DaqIdentifierTable::DaqIdentifierTable() {
  for (auto& entry : entries_) entry.store(kNoIdentifier, std::memory_order_relaxed);
}

void DaqIdentifierTable::Add(uint32_t setting) {
  if (setting == kNoIdentifier || Contains(setting)) return;
  const std::size_t count = count_.load(std::memory_order_relaxed);
  if (count == kEntries) return;
  entries_[count].store(setting, std::memory_order_relaxed);
  count_.store(count + 1, std::memory_order_release);
}

void DaqIdentifierTable::Clear() { count_.store(0, std::memory_order_release); }

}  // namespace zxcp
