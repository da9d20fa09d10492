// Simulated nodes: what they see, what they send, detaching.
#include <atomic>
#include <thread>

#include "standin_fixture.h"

namespace zbtest {
namespace {

constexpr uint32_t kReplyOffset = 0x100;

// Answers every frame below kReplyOffset with one whose identifier is
// kReplyOffset higher and whose data are the request's.
class EchoNode {
 public:
  EchoNode() : id_(ZbSim_AttachNode(0, &EchoNode::OnFrame, this)) {}
  ~EchoNode() { ZbSim_DetachNode(id_); }
  EchoNode(const EchoNode&) = delete;
  EchoNode& operator=(const EchoNode&) = delete;

  static CanFdFrame ReplyTo(const CanFdFrame& request) {
    CanFdFrame reply = request;
    reply.id += kReplyOffset;
    return reply;
  }

 private:
  // Thread: the writer's, synchronously.
  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* frame) {
    if (frame->id >= kReplyOffset) return;
    const CanFdFrame reply = ReplyTo(*frame);
    EXPECT_EQ(ZbSim_NodeSend(static_cast<EchoNode*>(user)->id_, &reply), kOk);
  }

  uint32_t id_;
};

using NodeTest = StandinTest;

TEST_F(NodeTest, NodeSeesEveryFrameOfItsBusInOrder) {
  ProbeNode probe;
  ProbeNode elsewhere(kOtherBus);
  ASSERT_EQ(Open(kA, Kind::kFd), kOk);
  ASSERT_EQ(Open(kB, Kind::kClassic), kOk);
  ASSERT_EQ(WriteClassic(kA, Classic(0x10, 3, kExtended)), kOk);
  ASSERT_EQ(WriteFd(kA, Fd(0x11, 13, kFd | kBitRateSwitch)), kOk);
  ASSERT_EQ(WriteClassic(kB, Classic(0x12, 8)), kOk);

  // Classic frames come as FD records without the FD bit, the byte count as
  // length code.
  const std::vector<CanFdFrame> expected{ToFd(Classic(0x10, 3, kExtended)),
                                         Fd(0x11, 13, kFd | kBitRateSwitch),
                                         ToFd(Classic(0x12, 8))};
  EXPECT_EQ(Describe(probe.Frames()), Describe(expected));
  EXPECT_TRUE(elsewhere.Frames().empty());
}

TEST_F(NodeTest, NodeFramesReachChannelsAndOtherNodesButNotTheSender) {
  ProbeNode sender;
  ProbeNode listener;
  ASSERT_EQ(Open(kA, Kind::kFd), kOk);
  ASSERT_EQ(Open(kB, Kind::kClassic), kOk);
  const CanFdFrame fd = Fd(0x20, 15, kFd);
  const CanFdFrame classic = Fd(0x21, 4, kExtended);
  ASSERT_EQ(ZbSim_NodeSend(sender.id(), &fd), kOk);
  ASSERT_EQ(ZbSim_NodeSend(sender.id(), &classic), kOk);

  EXPECT_EQ(Describe(DrainFd(kA)), Describe(std::vector<CanFdFrame>{fd, classic}));
  EXPECT_EQ(Describe(DrainClassic(kB)), Describe(std::vector<CanFrame>{ToClassic(classic)}));
  EXPECT_EQ(Describe(listener.Frames()), Describe(std::vector<CanFdFrame>{fd, classic}));
  EXPECT_TRUE(sender.Frames().empty());
}

TEST_F(NodeTest, NodeSendRefusesBadFramesAndUnknownNodes) {
  ProbeNode sender;
  const CanFdFrame good = Fd(0x30, 1);
  for (const CanFdFrame& bad : {Fd(0x30, 16), Fd(0x30, 9, 0), Fd(0x30, 1, kBitRateSwitch)}) {
    EXPECT_TRUE(Failed(ZbSim_NodeSend(sender.id(), &bad))) << Describe(bad);
  }
  EXPECT_TRUE(Failed(ZbSim_NodeSend(sender.id(), nullptr)));
  EXPECT_TRUE(Failed(ZbSim_NodeSend(0, &good)));
  EXPECT_TRUE(Failed(ZbSim_NodeSend(sender.id() + 1000, &good)));
  EXPECT_EQ(ZbSim_AttachNode(0, nullptr, nullptr), 0u);
}

TEST_F(NodeTest, ReplySentFromTheCallbackIsThereWhenTheWriteReturns) {
  EchoNode echo;
  ASSERT_EQ(Open(kA, Kind::kClassic), kOk);
  const CanFrame request = Classic(0x40, 6);
  ASSERT_EQ(WriteClassic(kA, request), kOk);
  EXPECT_EQ(Describe(DrainClassic(kA)),
            Describe(std::vector<CanFrame>{ToClassic(EchoNode::ReplyTo(ToFd(request)))}));
}

// The echo node is called first; its replies must still reach the probe
// after the request they answer.
TEST_F(NodeTest, RepliesFollowTheFrameTheyAnswer) {
  EchoNode echo;
  ProbeNode probe;
  ASSERT_EQ(Open(kA, Kind::kFd), kOk);
  ASSERT_EQ(Open(kB, Kind::kFd), kOk);
  std::vector<CanFdFrame> expected;
  for (uint32_t id = 0x50; id < 0x53; ++id) {
    const CanFdFrame request = Fd(id, 8, kFd, static_cast<uint8_t>(id));
    ASSERT_EQ(WriteFd(kA, request), kOk);
    expected.push_back(request);
    expected.push_back(EchoNode::ReplyTo(request));
  }
  EXPECT_EQ(Describe(probe.Frames()), Describe(expected));
  EXPECT_EQ(Describe(DrainFd(kB)), Describe(expected));
}

struct SelfDetacher {
  uint32_t id = 0;
  int calls = 0;
  // Thread: the writer's.
  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* /*frame*/) {
    auto* self = static_cast<SelfDetacher*>(user);
    ++self->calls;
    ZbSim_DetachNode(self->id);
  }
};

TEST_F(NodeTest, NodeMayDetachItselfFromItsCallback) {
  SelfDetacher node;
  node.id = ZbSim_AttachNode(0, &SelfDetacher::OnFrame, &node);
  ProbeNode probe;
  ASSERT_EQ(Open(kA, Kind::kClassic), kOk);
  for (uint32_t id = 0x60; id < 0x63; ++id) ASSERT_EQ(WriteClassic(kA, Classic(id, 1)), kOk);
  EXPECT_EQ(node.calls, 1);
  EXPECT_EQ(probe.Frames().size(), 3u);
}

struct DetachWatch {
  std::atomic<uint32_t> calls{0};
  std::atomic<bool> detached{false};
  std::atomic<bool> calledAfterDetach{false};
  // Thread: the writer thread of the test.
  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* /*frame*/) {
    auto* watch = static_cast<DetachWatch*>(user);
    if (watch->detached.load()) watch->calledAfterDetach.store(true);
    watch->calls.fetch_add(1);
  }
};

TEST_F(NodeTest, DetachedNodeIsNeverCalledAgain) {
  ZbSim_EnableLog(0);
  ASSERT_EQ(Open(kA, Kind::kClassic), kOk);
  DetachWatch watch;
  const uint32_t node = ZbSim_AttachNode(0, &DetachWatch::OnFrame, &watch);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> written{0};
  std::thread writer([&] {
    while (!stop.load()) {
      if (WriteClassic(kA, Classic(0x70, 1)) == kOk) written.fetch_add(1);
    }
  });
  constexpr uint32_t kSomeFrames = 50;
  while (watch.calls.load() < kSomeFrames) std::this_thread::yield();
  ZbSim_DetachNode(node);
  watch.detached.store(true);
  const uint32_t writtenAtDetach = written.load();
  while (written.load() < writtenAtDetach + kSomeFrames) std::this_thread::yield();
  stop.store(true);
  writer.join();
  EXPECT_FALSE(watch.calledAfterDetach.load());
}

}  // namespace
}  // namespace zbtest
