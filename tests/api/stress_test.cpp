// Concurrency through the exports, for ThreadSanitizer and AddressSanitizer
// to watch: many threads commanding many slaves on two channels while the
// nodes answer (no response is lost), and slaves and channels torn down
// and rebuilt under running commands, dequeues and resets (every racing
// call returns one of its documented results).
//
// Each run is bounded by a call count or a short wall-clock budget; nothing
// is asserted about speed.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"
#include "sim_slave.h"
#include "transport_support.h"

namespace zxcp::test {
namespace {

constexpr uint8_t kUserCmd = 0xF1;
constexpr uint16_t kSecondCan = 2;
constexpr uint32_t kSecondBus = 1;

// Collects what threads found wrong; reported once they are joined.
class Findings {
 public:
  void Add(const std::string& finding) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (findings_.size() < kKept) findings_.push_back(finding);
    ++count_;
  }
  void Check(const char* what, ResultCode result, std::initializer_list<ResultCode> allowed) {
    for (ResultCode ok : allowed) {
      if (result == ok) return;
    }
    std::ostringstream text;
    text << what << " returned 0x" << std::hex << result;
    Add(text.str());
  }
  void ExpectNone() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(count_, 0u);
    for (const std::string& finding : findings_) ADD_FAILURE() << finding;
  }

 private:
  static constexpr std::size_t kKept = 10;
  mutable std::mutex mutex_;
  std::vector<std::string> findings_;
  std::size_t count_ = 0;
};

// A node that answers USER_CMD on its command identifier with 0xFF and the
// four parameter bytes that tag the call, and every other command with 0xFF.
class EchoNode {
 public:
  EchoNode(uint32_t bus, uint32_t commandId, uint32_t responseId)
      : commandId_(commandId), responseId_(responseId) {
    node_ = ZbSim_AttachNode(bus, &EchoNode::OnFrame, this);
  }
  ~EchoNode() { ZbSim_DetachNode(node_); }
  EchoNode(const EchoNode&) = delete;
  EchoNode& operator=(const EchoNode&) = delete;

 private:
  // Thread: the writer's, inside CanLibWrite.
  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* frame) {
    const auto* self = static_cast<EchoNode*>(user);
    if (frame->id != self->commandId_) return;
    Bytes answer{0xFF};
    if (frame->data[0] == kUserCmd) answer.insert(answer.end(), &frame->data[2], &frame->data[6]);
    const CanFdFrame reply = MakeFrame(self->responseId_, 0, answer);
    ZbSim_NodeSend(self->node_, &reply);
  }

  const uint32_t commandId_;
  const uint32_t responseId_;
  uint32_t node_ = 0;
};

uint32_t TagOf(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

class Stress : public XcpApiTest {
 protected:
  uint32_t Add(uint16_t channel, const CanSlaveAddressing& addressing,
               const SlaveTimingConfig& timing) {
    uint32_t handle = 0;
    EXPECT_EQ(XCP_AddSlaveOnCAN(channel, addressing, timing, &handle), XCP_ACK);
    return handle;
  }
  Findings findings_;
};

// ---- Nothing lost ------------------------------------------------------------------

// One slave of the run: its node, its handle and what became of its calls.
struct Commanded {
  uint32_t handle = 0;
  std::vector<uint32_t> sent;      // tags of calls that wrote their frame
  std::vector<uint32_t> returned;  // tags found in response buffers
  std::vector<uint32_t> queued;    // tags found in the command queue
};

// Per channel three slaves: T1 0 (nearly every answer comes late), 2 ms
// (some do) and 100 ms (none do); every third call is send-only. A
// dequeuing thread drains the command queues meanwhile.
TEST_F(Stress, EveryResponseIsReturnedOrQueued) {
  constexpr uint32_t kCalls = 1000;
  constexpr std::array<uint16_t, 3> kT1{0, 2, 100};
  ZbSim_EnableLog(0);
  ZbSim_SetChannelBus(kSecondCan, kSecondBus);
  const std::array<uint16_t, 2> channels{channel_, OpenChannel(kSecondCan, false)};
  const std::array<uint16_t, 2> cans{kCanChannel, kSecondCan};
  const std::array<uint32_t, 2> buses{0, kSecondBus};

  std::vector<std::unique_ptr<EchoNode>> nodes;
  std::vector<std::unique_ptr<ReceiveProbe>> probes;
  std::vector<Commanded> slaves;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    probes.push_back(std::make_unique<ReceiveProbe>(channels[c], cans[c], false));
    for (std::size_t k = 0; k < kT1.size(); ++k) {
      const auto commandId = static_cast<uint32_t>(0x200 + k);
      const auto responseId = static_cast<uint32_t>(0x300 + k);
      nodes.push_back(std::make_unique<EchoNode>(buses[c], commandId, responseId));
      Commanded slave;
      slave.handle = Add(channels[c], Addressing(0x180, commandId, responseId), Timing(kT1[k]));
      slaves.push_back(slave);
    }
  }

  std::atomic<bool> commanding{true};
  std::mutex queuedMutex;  // guards every `queued` while the drainer runs
  const auto drainOnce = [&] {
    PacketBuffer packet{};
    for (Commanded& slave : slaves) {
      while (XCP_DequeuePacket(slave.handle, XCP_COMMAND_QUEUE, packet.data(), kAnyLength) ==
             XCP_ACK) {
        if (packet[0] != 0xFF) {
          findings_.Add("a packet other than a positive response was queued");
          continue;
        }
        const std::lock_guard<std::mutex> lock(queuedMutex);
        slave.queued.push_back(TagOf(&packet[1]));
      }
    }
  };
  std::thread drainer([&] {
    while (commanding.load()) {
      drainOnce();
      std::this_thread::yield();
    }
  });

  std::vector<std::thread> commanders;
  for (std::size_t s = 0; s < slaves.size(); ++s) {
    commanders.emplace_back([&, s] {
      Commanded& slave = slaves[s];
      for (uint32_t i = 0; i < kCalls; ++i) {
        const uint32_t tag = static_cast<uint32_t>(s) << 16 | i;
        std::array<uint8_t, 4> parameters{static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                                          static_cast<uint8_t>(tag >> 16),
                                          static_cast<uint8_t>(tag >> 24)};
        std::array<uint8_t, 8> response{};
        const bool sendOnly = i % 3 == 1;
        const ResultCode result =
            XCP_UserCommand(slave.handle, 0x01, parameters.data(), 4,
                            sendOnly ? nullptr : response.data(), sendOnly ? 0 : 8);
        findings_.Check("USER_CMD", result, {XCP_ACK, XCP_TIMEOUT});
        if (result != XCP_ACK && result != XCP_TIMEOUT) continue;
        slave.sent.push_back(tag);
        if (result == XCP_ACK && !sendOnly) slave.returned.push_back(TagOf(&response[1]));
      }
    });
  }
  for (std::thread& commander : commanders) commander.join();
  commanding.store(false);
  drainer.join();

  // Every answer is in a receive queue by now (the nodes answer inside the
  // write); once the probes' markers are through, all have been dispatched.
  for (auto& probe : probes) probe->Sync();
  drainOnce();

  findings_.ExpectNone();
  for (const Commanded& slave : slaves) {
    std::multiset<uint32_t> found(slave.returned.begin(), slave.returned.end());
    found.insert(slave.queued.begin(), slave.queued.end());
    const std::multiset<uint32_t> expected(slave.sent.begin(), slave.sent.end());
    EXPECT_EQ(slave.sent.size(), kCalls);
    EXPECT_EQ(found.size(), expected.size()) << "slave 0x" << std::hex << slave.handle;
    EXPECT_TRUE(found == expected) << "slave 0x" << std::hex << slave.handle;
  }
}

// ---- Teardown races -------------------------------------------------------------------

// Channel 1: the fixture's slave and two more, one of them silent (its
// commands wait), removed and re-added over and over. Channel 2: an
// answering and a silent slave, the channel closed and reopened over and
// over. Meanwhile threads command, dequeue, reset, and feed DAQ frames.
TEST_F(Stress, TeardownUnderRunningCallsReturnsDocumentedResults) {
  constexpr auto kBudget = std::chrono::milliseconds(1500);
  constexpr uint16_t kWaitMs = 50;
  ZbSim_EnableLog(0);
  ZbSim_SetChannelBus(kSecondCan, kSecondBus);
  const uint16_t second = OpenChannel(kSecondCan, false);

  SimulatedSlave silentA({0, 0x111, 0x210, 0x311});
  silentA.SetSilent(true);
  SimulatedSlave answeringA({0, 0x112, 0x220, 0x321});
  SimulatedSlave answeringB({kSecondBus, 0x113, 0x230, 0x331});
  SimulatedSlave silentB({kSecondBus, 0x114, 0x240, 0x341});
  silentB.SetSilent(true);
  const std::array<CanSlaveAddressing, 2> onFirst{Addressing(0x111, 0x210, 0x311),
                                                  Addressing(0x112, 0x220, 0x321)};
  const std::array<CanSlaveAddressing, 2> onSecond{Addressing(0x113, 0x230, 0x331),
                                                   Addressing(0x114, 0x240, 0x341)};
  const SlaveTimingConfig timing = Timing(kWaitMs, kWaitMs);
  UseTiming(timing);
  std::vector<uint32_t> handles{slave_};
  for (const auto& addressing : onFirst) handles.push_back(Add(channel_, addressing, timing));
  for (const auto& addressing : onSecond) handles.push_back(Add(second, addressing, timing));
  const std::vector<uint32_t> responseIds{0x7E1, 0x311, 0x321, 0x331, 0x341};

  std::atomic<bool> running{true};
  std::vector<std::thread> threads;

  // Commands of every shape the transaction knows: waiting, send-only,
  // queueing their own response (CONNECT), registering DAQ identifiers.
  constexpr int kCommanders = 4;
  for (int t = 0; t < kCommanders; ++t) {
    threads.emplace_back([&, t] {
      std::array<uint8_t, 8> response{};
      std::array<uint8_t, 6> setDaqId{0x00, 0x00, 0x21, 0x04, 0x00, 0x00};
      for (uint32_t i = static_cast<uint32_t>(t); running.load(); ++i) {
        const uint32_t h = handles[i % handles.size()];
        ResultCode result = 0;
        switch (i % 5) {
          case 0:
            result = XCP_GetStatus(h, response.data(), 8);
            break;
          case 1:
            result = XCP_UserCommand(h, 0x01, nullptr, 0, nullptr, 0);
            break;
          case 2:
            result = XCP_Connect(h, 0, nullptr, 0);
            break;
          case 3:
            result = XCP_TransportLayerCommand(h, 0xFD, setDaqId.data(), 6, response.data(), 8);
            break;
          default:
            result = XCP_Disconnect(h, response.data(), 8);
            break;
        }
        findings_.Check("a command", result,
                        {XCP_ACK, XCP_TIMEOUT, XCP_INVALID_HANDLE, XCP_ERR_CMD_BUSY});
      }
    });
  }
  constexpr int kDequeuers = 2;
  for (int t = 0; t < kDequeuers; ++t) {
    threads.emplace_back([&, t] {
      PacketBuffer packet{};
      for (uint32_t i = static_cast<uint32_t>(t); running.load(); ++i) {
        const uint32_t h = handles[i % handles.size()];
        if (i % 7 == 0) {
          findings_.Check("XCP_ResetQueue", XCP_ResetQueue(h, 3), {XCP_ACK, XCP_INVALID_HANDLE});
          continue;
        }
        const uint32_t queue = i % 2 == 0 ? XCP_COMMAND_QUEUE : XCP_DATA_QUEUE;
        findings_.Check("XCP_DequeuePacket", XCP_DequeuePacket(h, queue, packet.data(), kAnyLength),
                        {XCP_ACK, XCP_QUEUE_EMPTY, XCP_INVALID_HANDLE});
      }
    });
  }
  // DAQ data on every response identifier; a closed channel refuses them.
  threads.emplace_back([&] {
    for (uint32_t i = 0; running.load(); ++i) {
      const CanFdFrame frame = MakeFrame(responseIds[i % responseIds.size()], 0, {0x01, 0x02});
      ZbSim_Deliver(i % 5 < 3 ? kCanChannel : kSecondCan, &frame);
      if (i % 64 == 0) std::this_thread::yield();
    }
  });
  // Slaves 1 and 2 of channel 1 leave and come back in their slots.
  threads.emplace_back([&] {
    for (uint32_t i = 0; running.load(); ++i) {
      const std::size_t k = i % onFirst.size();
      findings_.Check("XCP_RemoveSlave", XCP_RemoveSlave(handles[1 + k]), {XCP_ACK});
      uint32_t handle = 0;
      findings_.Check("XCP_AddSlaveOnCAN", XCP_AddSlaveOnCAN(channel_, onFirst[k], timing, &handle),
                      {XCP_ACK});
      if (handle != handles[1 + k]) findings_.Add("a re-added slave changed its handle");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Channel 2 closes and opens again, with its slaves, under the same handles.
  threads.emplace_back([&] {
    while (running.load()) {
      findings_.Check("XCP_UninitializeChannel", XCP_UninitializeChannel(second), {XCP_ACK});
      uint16_t reopened = 0;
      findings_.Check("XCP_InitializeCanChannel",
                      XCP_InitializeCanChannel(&reopened, kSecondCan, 0, 0, 0, 0), {XCP_ACK});
      if (reopened != second) findings_.Add("the reopened channel changed its handle");
      for (std::size_t k = 0; k < onSecond.size(); ++k) {
        uint32_t handle = 0;
        findings_.Check("XCP_AddSlaveOnCAN",
                        XCP_AddSlaveOnCAN(second, onSecond[k], timing, &handle), {XCP_ACK});
        if (handle != handles[3 + k]) findings_.Add("a re-added slave changed its handle");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  std::this_thread::sleep_for(kBudget);
  running.store(false);
  for (std::thread& thread : threads) thread.join();
  findings_.ExpectNone();

  // Everything still works afterwards, once the poll has taken in what the
  // storm left in the receive queues: it reads a bounded number of frames
  // per tick, and a response behind the backlog (or dropped by a full
  // queue) would outlast the short timeouts of this test.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while ((ZbSim_PendingFrames(kCanChannel) != 0 || ZbSim_PendingFrames(kSecondCan) != 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::array<uint8_t, 8> response{};
  EXPECT_EQ(XCP_GetStatus(slave_, response.data(), 8), XCP_ACK);
  EXPECT_EQ(XCP_GetStatus(handles[2], response.data(), 8), XCP_ACK);  // answering, channel 1
  EXPECT_EQ(XCP_GetStatus(handles[3], response.data(), 8), XCP_ACK);  // answering, channel 2
}

}  // namespace
}  // namespace zxcp::test
