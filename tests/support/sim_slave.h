// Test support: a simulated XCP slave on the stand-in bus, and a fixture
// that drives the library through its exports against it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"
#include "xcp_test_values.h"

namespace zxcp::test {

using Bytes = std::vector<uint8_t>;

// A frame as a test sees it: identifier setting (bit 31 extended, bit 30
// bit-rate switch), message type and the whole data field.
struct BusFrame {
  uint32_t id = 0;
  uint8_t type = 0;
  Bytes data;
};

// Data bytes of each CAN FD length code.
constexpr std::array<uint8_t, 16> kFdLengths{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
constexpr std::size_t kClassicBytes = 8;

inline std::size_t DlcToLength(uint8_t code) {
  return code < kFdLengths.size() ? kFdLengths[code] : 0;
}

// The whole data field of a frame record, to compare as a value.
inline Bytes DataOf(const CanFdFrame& frame) {
  return Bytes(std::begin(frame.data), std::end(frame.data));
}

// A frame record. With the FD bit in `type`, the shortest length code that
// carries the data; otherwise the byte count (at most 8).
inline CanFdFrame MakeFrame(uint32_t id, uint8_t type, const Bytes& data) {
  CanFdFrame frame{};
  frame.id = id;
  frame.messageType = type;
  const bool fd = (type & kTypeFd) != 0;
  const std::size_t size = std::min(data.size(), fd ? std::size(frame.data) : kClassicBytes);
  std::copy_n(data.begin(), size, frame.data);
  uint8_t code = 0;
  while (code < 15 && kFdLengths[code] < size) ++code;
  frame.lengthCode = fd ? code : static_cast<uint8_t>(size);
  return frame;
}

// A simulated XCP slave. It sees every frame on its bus; a frame on its
// command or broadcast identifier is a command: it is recorded and answered
// by the script (default: a positive response, 0xFF padded with zeros).
// Callbacks run on the writer's thread (inside CanLibWrite), so answers
// reach the channel's receive queue before the write returns.
class SimulatedSlave {
 public:
  struct Config {
    uint32_t bus = 0;
    uint32_t broadcastId = kBroadcastId;
    uint32_t commandId = kCommandId;
    uint32_t responseId = kResponseId;
    bool fd = false;  // answers as CAN FD frames
  };
  explicit SimulatedSlave(const Config& config);
  ~SimulatedSlave();
  SimulatedSlave(const SimulatedSlave&) = delete;
  SimulatedSlave& operator=(const SimulatedSlave&) = delete;

  // The answer to every command with this code (an empty answer: none).
  void Answer(uint8_t commandCode, Bytes response);
  // The answer to every command without a script of its own.
  void AnswerAll(Bytes response);
  // One-shot answers, used before the scripts: the next command gets the
  // front of this list.
  void AnswerNext(Bytes response);
  void SetSilent(bool silent);

  // Sends a frame as the slave (on its response identifier by default).
  void Send(const Bytes& data, std::optional<uint32_t> idSetting = std::nullopt);

  std::vector<BusFrame> Commands() const;
  BusFrame LastCommand() const;  // fails the test if there is none
  std::size_t CommandCount() const;
  // Waits a few seconds at most until more than `count` commands came.
  void AwaitCommandsAbove(std::size_t count) const;
  void ClearCommands();

 private:
  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* frame);
  void Handle(const CanFdFrame& frame);

  const Config config_;
  uint32_t node_ = 0;
  mutable std::mutex mutex_;
  std::vector<BusFrame> commands_;
  std::map<uint8_t, Bytes> answers_;
  std::deque<Bytes> nextAnswers_;
  std::optional<Bytes> defaultAnswer_;
  bool silent_ = false;
};

// Records of the exports with sensible values.
CanSlaveAddressing Addressing(uint32_t broadcastId, uint32_t commandId, uint32_t responseId);
SlaveTimingConfig Timing(uint16_t t1 = 200, uint16_t others = 200);

// Drives the library through its exports: resets the stand-in, opens CAN
// channel 1 (classic by default) and registers one slave answered by a
// SimulatedSlave. Everything is closed again in TearDown.
class XcpApiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens a channel (closed in TearDown). Fails the test on error.
  uint16_t OpenChannel(uint16_t canChannel, bool fd);
  // Reopens the default channel as CAN FD (with a new slave and node).
  void UseFd();
  // CONNECT answered with this COMM_MODE_BASIC, MAX_CTO and MAX_DTO (the
  // two MAX_DTO bytes in the slave's order).
  void ConnectWith(uint8_t commModeBasic, uint8_t maxCto = 8, uint16_t maxDto = 8);
  // The payload of the last command frame (bytes after the code).
  Bytes LastCommandBytes(std::size_t count) const;
  // Registers the slave again with these timeouts: a new record with the
  // same handle (values of a new slave, empty queues).
  void UseTiming(const SlaveTimingConfig& timing);
  // Waits a few seconds at most for a packet of `queue` and dequeues it.
  // XCP_QUEUE_EMPTY if none came.
  ResultCode DequeueWithin(uint32_t queue, uint8_t* buffer, uint16_t bufferLength);
  // Sends an event packet from the slave and dequeues command packets until
  // it comes, so that every frame sent before has been dispatched.
  void SyncReceive();
  // Makes the slave busy: another thread sends GET_STATUS to the silent
  // slave and waits for it. Returns once every command of the slave is
  // refused with XCP_ERR_CMD_BUSY. REQUIRES: T1 outlasts the checks.
  void BeginBusy();
  // Answers the waiting GET_STATUS, joins the thread and returns its result.
  ResultCode EndBusy();
  // Runs `call` on another thread and returns its result. A call still
  // running after a few seconds waits on the wrong timeout: the slave then
  // answers it, so that it ends, and the test fails.
  ResultCode CallWithinDeadline(const std::function<ResultCode()>& call);
  // Registers the fixture's slave on the default channel with `timing`.
  void AddNodeSlave(const SlaveTimingConfig& timing);

  static constexpr uint16_t kCanChannel = 1;
  uint16_t channel_ = 0;
  uint32_t slave_ = 0;
  SimulatedSlave::Config nodeConfig_;
  std::unique_ptr<SimulatedSlave> node_;
  std::vector<uint16_t> opened_;
  std::thread busy_;
  ResultCode busyResult_ = 0;
};

}  // namespace zxcp::test
