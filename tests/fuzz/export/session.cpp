#include "session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "background.h"
#include "frame_values.h"

namespace zxcp::fuzz {

namespace {

// CAN channels: nine that can be opened (one more than the library takes),
// the highest handle, and two the CAN library refuses.
constexpr std::array<uint16_t, 12> kCanChannels{0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFFF, 0x1000, 0xFFFF};
// A channel's handle is its CAN channel with this bit.
constexpr uint16_t kChannelHandleBit = 0x1000;
// Identifiers that slaves and tests commonly use, and the extremes.
constexpr std::array<uint32_t, 8> kIdentifiers{0x000, 0x100, 0x7E0, 0x7E1,
                                               0x7E2, 0x321, 0x7FF, 0x1FFFFFFF};
constexpr std::array<uint8_t, 6> kPids{kPidResponse, kPidResponse, kPidResponse,
                                       kPidError,    kPidEvent,    kPidService};
constexpr std::array<ResultCode, 10> kDocumentedCodes{
    XCP_ACK,     XCP_NOT_AVAILABLE, XCP_INVALID_PARAMETER, XCP_NO_FREE_SLOT, XCP_INVALID_HANDLE,
    XCP_TIMEOUT, XCP_QUEUE_EMPTY,   XCP_BUFFER_TOO_SMALL,  XCP_ERR_CMD_BUSY, XCP_ERR_OUT_OF_RANGE};
// Of 256 choices, so many give a null pointer.
constexpr uint8_t kNullChoices = 0x20;
// Queue numbers and bits below this cover every valid one and 0.
constexpr uint8_t kSmallSelectors = 4;
// Distinct codes kept: more than the documented ones and the statuses.
constexpr std::size_t kMaxCodes = 64;
constexpr uint8_t kSlotsToTry = 8;  // the seven slots and one past them
// Bytes of a payload or frame taken from the input; the rest is a pattern,
// so that long buffers do not eat the input.
constexpr std::size_t kBytesFromInput = 8;

template <typename T>
void Keep(std::vector<T>& kept, T value, std::size_t bound) {
  if (kept.size() < bound && std::find(kept.begin(), kept.end(), value) == kept.end()) {
    kept.push_back(value);
  }
}

}  // namespace

void Violated(const std::string& what) {
  std::fprintf(stderr, "export_fuzz: invariant broken: %s\n", what.c_str());
  std::abort();
}

std::string Hex(uint32_t value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%X", value);
  return text.data();
}

bool IsDocumented(ResultCode code) {
  return (code & XCP_CANLIB_FAILURE) != 0 ||
         std::find(kDocumentedCodes.begin(), kDocumentedCodes.end(), code) !=
             kDocumentedCodes.end();
}

Session::Session(FuzzInput& in)
    : in_(in), nodes_(std::make_shared<Nodes>()), background_(std::make_unique<Background>()) {
  for (std::size_t bus = 0; bus < kNodeCount; ++bus) {
    (*nodes_)[bus] = std::make_unique<ScriptedNode>(static_cast<uint32_t>(bus));
  }
}

Session::Session(const Session& parent, FuzzInput& in)
    : in_(in),
      nodes_(parent.nodes_),
      channels_(parent.channels_),
      slaves_(parent.slaves_),
      addressings_(parent.addressings_),
      inheritedAddressings_(parent.addressings_.size()),
      codes_(parent.codes_) {}

// The background step ends before the scripted slaves go.
Session::~Session() { background_.reset(); }

void Session::Merge(const Session& forked) {
  for (const uint16_t channel : forked.channels_) Keep(channels_, channel, kMaxKept);
  for (const uint32_t slave : forked.slaves_) Keep(slaves_, slave, kMaxKept);
  for (std::size_t i = forked.inheritedAddressings_; i < forked.addressings_.size(); ++i) {
    if (addressings_.size() < kMaxKept) addressings_.push_back(forked.addressings_[i]);
  }
  for (const ResultCode code : forked.codes_) Keep(codes_, code, kMaxCodes);
}

void Session::CloseChannels() {
  if (background_ != nullptr) background_->Join(*this);
  // A CAN library that reports a second opening of a channel as success
  // leaves the registry with two channels of one handle, each closed by a
  // call of its own.
  constexpr int kChannelSlots = 8;
  for (const uint16_t channel : channels_) {
    ResultCode closed = XCP_ACK;
    for (int closing = 0; closing <= kChannelSlots && closed != XCP_INVALID_HANDLE; ++closing) {
      closed = XCP_UninitializeChannel(channel);
      if (!IsDocumented(closed)) Violated("XCP_UninitializeChannel returned " + Hex(closed));
      Returned(closed);
    }
    if (closed != XCP_INVALID_HANDLE) Violated("channel " + Hex(channel) + " stays open");
  }
  // Nothing the input did not hear of was opened either.
  for (const uint16_t canChannel : kCanChannels) {
    const auto handle = static_cast<uint16_t>(canChannel | kChannelHandleBit);
    if (XCP_UninitializeChannel(handle) != XCP_INVALID_HANDLE) {
      Violated("channel " + Hex(handle) + " was open without being reported");
    }
  }
}

uint16_t Session::CanChannel() {
  const uint8_t choice = in_.Byte();
  return choice < 0xF0 ? kCanChannels[choice % kCanChannels.size()] : in_.U16();
}

uint16_t Session::ChannelHandle() {
  const uint8_t choice = in_.Byte();
  if (choice < 0xA0 && !channels_.empty()) return channels_[choice % channels_.size()];
  if (choice < 0xE0) return static_cast<uint16_t>(CanChannel() | kChannelHandleBit);
  return in_.U16();
}

uint32_t Session::SlaveHandle() {
  const uint8_t choice = in_.Byte();
  if (choice < 0x90 && !slaves_.empty()) return slaves_[choice % slaves_.size()];
  if (choice < 0xE0) {
    const uint32_t channel = ChannelHandle();
    const uint8_t slot = in_.Byte();
    return (channel << 8) | (slot < 0xF0 ? slot % kSlotsToTry : slot);
  }
  return in_.U32();
}

uint32_t Session::IdSetting() {
  const uint8_t choice = in_.Byte();
  if (choice >= 0xF0) return in_.U32();
  uint32_t setting = kIdentifiers[choice % kIdentifiers.size()];
  if ((choice & 0x10) != 0) setting |= XCP_ID_EXTENDED;
  if ((choice & 0x20) != 0) setting |= XCP_ID_BRS;
  return setting;
}

CanSlaveAddressing Session::Addressing() {
  CanSlaveAddressing addressing{};
  addressing.broadcastId = IdSetting();
  addressing.commandId = IdSetting();
  addressing.responseId = IdSetting();
  addressing.flag = in_.Byte();
  for (uint8_t& byte : addressing.reserved) byte = in_.Byte();
  return addressing;
}

SlaveTimingConfig Session::Timing() {
  SlaveTimingConfig timing{};
  for (uint16_t* t : {&timing.T1, &timing.T2, &timing.T3, &timing.T4, &timing.T5, &timing.T6}) {
    *t = static_cast<uint16_t>(in_.Byte() % (kMaxTimeoutMs + 1));
  }
  timing.T7 = in_.U16();  // stored, never waited
  timing.reserved = in_.U16();
  return timing;
}

bool Session::Given() { return in_.Byte() >= kNullChoices; }

Region Session::Buffer(std::size_t length) {
  return Given() ? Region::Sized(length) : Region::Null(length);
}

Region Session::Payload(std::size_t length) {
  if (!Given()) return Region::Null(length);
  Region payload = Region::Sized(length);
  for (std::size_t i = 0; i < length; ++i) {
    payload.Data()[i] = i < kBytesFromInput ? in_.Byte() : static_cast<uint8_t>(i);
  }
  return payload;
}

ResultCode Session::Code() {
  const uint8_t choice = in_.Byte();
  if (choice < 0x80 && !codes_.empty()) return codes_[choice % codes_.size()];
  if (choice < 0xC0) return kDocumentedCodes[choice % kDocumentedCodes.size()];
  if (choice < 0xE0) return XCP_CANLIB_FAILURE | kCanStatuses[choice % kCanStatuses.size()];
  return in_.U32();
}

CanFdFrame Session::Frame() {
  CanFdFrame frame{};
  const uint8_t idChoice = in_.Byte();
  const uint32_t setting = idChoice < 0x80 && !addressings_.empty()
                               ? addressings_[idChoice % addressings_.size()].responseId
                               : IdSetting();
  frame.id = idChoice >= 0xF8 ? in_.U32() : setting & kIdBits;

  const uint8_t kind = in_.Byte();
  if (kind >= 0xF0) {
    frame.messageType = in_.Byte();
  } else {
    const bool fd = (kind & 0x01) != 0;
    if ((setting & XCP_ID_EXTENDED) != 0) frame.messageType |= kTypeExtended;
    if (fd) frame.messageType |= kTypeFd;
    if (fd && (kind & 0x02) != 0) frame.messageType |= kTypeBitRateSwitch;
    if ((kind & 0x0C) == 0x0C) frame.messageType |= kTypeRemote;
  }

  const bool fd = (frame.messageType & kTypeFd) != 0;
  const uint8_t code = in_.Byte();
  const uint8_t maxCode = fd ? kFdLengths.size() : kClassicBytes + 1;
  frame.lengthCode = code < 0xF0 ? code % maxCode : code;
  std::size_t count = 0;
  if (fd && frame.lengthCode < kFdLengths.size()) count = kFdLengths[frame.lengthCode];
  if (!fd && frame.lengthCode <= kClassicBytes) count = frame.lengthCode;

  if (count > 0) {
    const uint8_t pid = in_.Byte();
    frame.data[0] = pid < 0x80 ? kPids[pid % kPids.size()] : in_.Byte();
  }
  for (std::size_t i = 1; i < count; ++i) {
    frame.data[i] = i < kBytesFromInput ? in_.Byte() : static_cast<uint8_t>(i);
  }
  return frame;
}

uint32_t Session::Queues() {
  const uint8_t choice = in_.Byte();
  return choice < 0xC0 ? choice % kSmallSelectors : in_.U32();
}

ScriptedNode& Session::Node() { return *(*nodes_)[in_.Pick(kNodeCount)]; }

void Session::Opened(uint16_t channelHandle) { Keep(channels_, channelHandle, kMaxKept); }

void Session::Registered(uint32_t slaveHandle, const CanSlaveAddressing& addressing) {
  Keep(slaves_, slaveHandle, kMaxKept);
  if (addressings_.size() < kMaxKept) addressings_.push_back(addressing);
  for (const auto& node : *nodes_) node->Learn(addressing);
}

void Session::Returned(ResultCode code) { Keep(codes_, code, kMaxCodes); }

}  // namespace zxcp::fuzz
