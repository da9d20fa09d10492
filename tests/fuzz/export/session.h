// The state of one fuzz input: what it has opened and registered, the
// scripted slaves, the result codes seen, and the arguments drawn from the
// input for the exports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"
#include "fuzz_input.h"
#include "scripted_node.h"

namespace zxcp::fuzz {

// Timeouts of the slaves the fuzzer registers: a few milliseconds, so that
// an input runs fast.
constexpr uint16_t kMaxTimeoutMs = 3;

// Every status of the stand-in CAN library, for scripted failures.
constexpr std::array<uint32_t, 19> kCanStatuses{kZbStatusOk,
                                                kZbStatusTransmitQueueFull,
                                                kZbStatusReceiveOverrun,
                                                kZbStatusBusWarning,
                                                kZbStatusBusPassive,
                                                kZbStatusBusOff,
                                                kZbStatusReceiveQueueEmpty,
                                                kZbStatusFdFrameDiscarded,
                                                kZbStatusHardwareFault,
                                                kZbStatusIllegalHandle,
                                                kZbStatusNotOpen,
                                                kZbStatusAlreadyOpen,
                                                kZbStatusNotAvailable,
                                                kZbStatusIllegalParameter,
                                                kZbStatusIllegalFrame,
                                                kZbStatusFdNotEnabled,
                                                kZbStatusNullPointer,
                                                kZbStatusNoText,
                                                kZbStatusInternalError};

// Reports a broken invariant and ends the process, so that libFuzzer keeps
// the input.
[[noreturn]] void Violated(const std::string& what);
std::string Hex(uint32_t value);

class Background;

class Session {
 public:
  // Attaches the scripted slaves; the stand-in must be freshly reset.
  explicit Session(FuzzInput& in);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A session for one step on another thread: the handles and codes that
  // `parent` knows, the same scripted slaves, an input of its own, no
  // background.
  Session(const Session& parent, FuzzInput& in);
  // Takes over the handles and codes that a forked session learnt.
  void Merge(const Session& forked);
  // Runs steps on a second thread; null in a forked session.
  Background* Behind() { return background_.get(); }

  // Waits for the background step, then closes every channel the input
  // opened. Each must be gone afterwards, whatever closing it returned,
  // and no other may be open.
  void CloseChannels();

  FuzzInput& In() { return in_; }

  // ---- Arguments -------------------------------------------------------
  uint16_t CanChannel();
  // A channel the input opened, one that may exist, or any value.
  uint16_t ChannelHandle();
  // A slave the input registered, another slot of an open channel, or any.
  uint32_t SlaveHandle();
  // An identifier setting: identifier and flag bits.
  uint32_t IdSetting();
  CanSlaveAddressing Addressing();
  SlaveTimingConfig Timing();
  // Whether an out-pointer or buffer is given (mostly) or null.
  bool Given();
  // A caller's buffer of `length` bytes for the library to write, or null.
  Region Buffer(std::size_t length);
  // A response buffer of any 8-bit length, or null.
  Region Response() { return Buffer(in_.Byte()); }
  // A caller's buffer of `length` bytes (null now and then) whose first
  // bytes come from the input.
  Region Payload(std::size_t length);
  // A code for XCP_GetErrorText: one returned before, a documented one, or
  // any value.
  ResultCode Code();
  // A frame as a slave, or another node, might send it: any identifier,
  // classic or CAN FD, any packet identifier.
  CanFdFrame Frame();
  // A queue number or set of queue bits: mostly 0 to 3, now and then any.
  uint32_t Queues();
  ScriptedNode& Node();

  // ---- What the exports returned --------------------------------------
  void Opened(uint16_t channelHandle);
  void Registered(uint32_t slaveHandle, const CanSlaveAddressing& addressing);
  void Returned(ResultCode code);
  const std::vector<ResultCode>& Codes() const { return codes_; }

 private:
  static constexpr std::size_t kNodeCount = 2;  // on buses 0 and 1
  static constexpr std::size_t kMaxKept = 32;   // handles and codes
  using Nodes = std::array<std::unique_ptr<ScriptedNode>, kNodeCount>;

  FuzzInput& in_;
  std::shared_ptr<Nodes> nodes_;  // shared with forked sessions
  std::unique_ptr<Background> background_;
  std::vector<uint16_t> channels_;
  std::vector<uint32_t> slaves_;
  std::vector<CanSlaveAddressing> addressings_;
  std::size_t inheritedAddressings_ = 0;  // of a forked session
  std::vector<ResultCode> codes_;
};

// The result codes that the public header documents; any code with bit 31
// carries a CAN library status.
bool IsDocumented(ResultCode code);

}  // namespace zxcp::fuzz
