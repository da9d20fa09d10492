// clsXCPChannelOnCan: the slave table and the queue operations.
#include "transport/channel_on_can.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "transport/can_library.h"

namespace zxcp {

namespace {

// Splits at commas; leading commas are skipped and a run of commas
// separates like one, so there are no empty tokens.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

std::size_t SkipSpace(const std::string& token) {
  std::size_t i = 0;
  while (i < token.size() && std::isspace(static_cast<unsigned char>(token[i])) != 0) ++i;
  return i;
}

uint32_t Saturating(uint64_t value) {
  return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(value);
}

// Unsigned hexadecimal, optional 0x prefix; stops at the first non-digit.
// A missing or non-numeric token reads as 0; an overlong one saturates.
uint32_t ParseHex(const std::string& token) {
  constexpr uint64_t kBeyondU32 = uint64_t{1} << 32;
  std::size_t i = SkipSpace(token);
  if (token.compare(i, 2, "0x") == 0 || token.compare(i, 2, "0X") == 0) i += 2;
  uint64_t value = 0;
  for (; i < token.size() && std::isxdigit(static_cast<unsigned char>(token[i])) != 0; ++i) {
    const int c = std::tolower(static_cast<unsigned char>(token[i]));
    const int digit = c <= '9' ? c - '0' : c - 'a' + 10;
    value = std::min(value * 16 + static_cast<uint64_t>(digit), kBeyondU32);
  }
  return Saturating(value);
}

// Signed decimal with one optional sign; only "greater than 0" matters.
bool ParsePositiveDecimal(const std::string& token) {
  std::size_t i = SkipSpace(token);
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  bool anyNonZeroDigit = false;
  for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])) != 0; ++i) {
    anyNonZeroDigit = anyNonZeroDigit || token[i] != '0';
  }
  return anyNonZeroDigit && !negative;
}

}  // namespace

clsXCPChannelOnCan::clsXCPChannelOnCan(uint16_t canChannelHandle, uint8_t fdMode)
    : canChannelHandle_(canChannelHandle), fdMode_(fdMode) {}

clsXCPChannelOnCan::~clsXCPChannelOnCan() {
  for (std::size_t slot = 0; slot < kSlaveSlots; ++slot) TearDownSlave(slot);
  // Calls on empty slots and on handles of no slot still read the table.
  for (std::size_t counter = 0; counter <= kSlaveSlots; ++counter) WaitForCalls(counter);
  CanLibUninitialize(canChannelHandle_);  // result ignored
  canChannelHandle_ = 0;
}

uint16_t clsXCPChannelOnCan::GetChannelHandle() const {
  return static_cast<uint16_t>(canChannelHandle_ | kChannelHandleBit);
}

clsXCPSlave* clsXCPChannelOnCan::FindSlave(uint32_t slaveHandle) const {
  // Only the slot in the handle's low byte can hold a slave with that handle.
  const uint32_t slot = slaveHandle & 0xFF;
  if (slot >= kSlaveSlots) return nullptr;
  clsXCPSlave* slave = slots_[slot].Get();
  return slave != nullptr && slave->Handle() == slaveHandle ? slave : nullptr;
}

clsXCPSlave* clsXCPChannelOnCan::FindOrAddSlave(const CanSlaveAddressing& addressing,
                                                const SlaveTimingConfig& timing) {
  for (const SlaveSlot& slot : slots_) {
    clsXCPSlave* slave = slot.Get();
    if (slave != nullptr && slave->ResponseId() == addressing.responseId) return slave;
  }
  for (std::size_t index = 0; index < kSlaveSlots; ++index) {
    if (slots_[index].Get() != nullptr) continue;
    slots_[index].Set(std::make_unique<clsXCPSlave>(canChannelHandle_, addressing, timing,
                                                    static_cast<uint32_t>(index), fdMode_));
    return slots_[index].Get();
  }
  return nullptr;
}

ResultCode clsXCPChannelOnCan::AddSlaveOnCAN(CanSlaveAddressing addressing,
                                             SlaveTimingConfig timing, uint32_t* slaveHandle) {
  if (slaveHandle == nullptr) return rc::kInvalidParameter;
  clsXCPSlave* slave = nullptr;
  try {
    slave = FindOrAddSlave(addressing, timing);
  } catch (const std::exception&) {
    return rc::kNoFreeSlot;  // the slave record could not be created
  }
  if (slave == nullptr) return rc::kNoFreeSlot;
  *slaveHandle = slave->Handle();
  return rc::kAck;
}

ResultCode clsXCPChannelOnCan::AddSlaveFromText(std::string text, SlaveTimingConfig timing,
                                                uint32_t* slaveHandle) {
  CanSlaveAddressing addressing{};
  try {
    const std::vector<std::string> tokens = SplitAtCommas(text);
    const auto token = [&](std::size_t i) { return i < tokens.size() ? tokens[i] : std::string(); };
    addressing.broadcastId = ParseHex(token(0));
    addressing.commandId = ParseHex(token(1));
    addressing.responseId = ParseHex(token(2));
    addressing.flag = ParsePositiveDecimal(token(3)) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return rc::kInvalidParameter;  // the text cannot be processed
  }
  return AddSlaveOnCAN(addressing, timing, slaveHandle);
}

ResultCode clsXCPChannelOnCan::RemoveSlave(uint32_t slaveHandle) {
  if (FindSlave(slaveHandle) == nullptr) return rc::kInvalidHandle;
  TearDownSlave(slaveHandle & 0xFF);
  return rc::kAck;  // nothing is sent: the slave is not told
}

void clsXCPChannelOnCan::TearDownSlave(std::size_t slot) {
  std::unique_ptr<clsXCPSlave> slave = slots_[slot].Take();
  if (slave == nullptr) return;
  // New calls find the slot empty; calls in progress are woken and waited
  // out before the record is freed.
  slave->BeginTeardown();
  WaitForCalls(slot);
}

ResultCode clsXCPChannelOnCan::DequeueCommandPacket(uint32_t h, uint8_t* buffer,
                                                    uint16_t bufferLength) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return slave->Dequeue(QueueId::kCommand, buffer, bufferLength);
}

ResultCode clsXCPChannelOnCan::DequeueDataPacket(uint32_t h, uint8_t* buffer,
                                                 uint16_t bufferLength) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return slave->Dequeue(QueueId::kData, buffer, bufferLength);
}

ResultCode clsXCPChannelOnCan::DequeuePacket(uint32_t h, uint8_t* buffer, uint16_t bufferLength,
                                             uint32_t queue) {
  switch (queue) {
    case XCP_COMMAND_QUEUE:
      return DequeueCommandPacket(h, buffer, bufferLength);
    case XCP_DATA_QUEUE:
      return DequeueDataPacket(h, buffer, bufferLength);
    default:
      return rc::kInvalidParameter;  // before the handle is looked at
  }
}

ResultCode clsXCPChannelOnCan::ResetQueue(uint32_t h, uint32_t queues) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  if ((queues & (XCP_COMMAND_QUEUE_BIT | XCP_DATA_QUEUE_BIT)) == 0) return rc::kInvalidParameter;
  slave->ResetQueues(queues);
  return rc::kAck;
}

}  // namespace zxcp
