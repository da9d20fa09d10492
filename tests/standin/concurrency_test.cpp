// Concurrent writers, a reader and nodes; correctness is checked here, data
// races by ThreadSanitizer.
#include <atomic>
#include <thread>

#include "standin_fixture.h"

namespace zbtest {
namespace {

constexpr uint32_t kWriters = 4;
constexpr uint16_t kFramesEach = 2000;
constexpr uint32_t kReader = 0x100;
constexpr uint32_t kFirstWriter = 0x101;
constexpr uint32_t kRequestBase = 0x10;  // request ids kRequestBase + writer
constexpr uint32_t kReplyOffset = 0x80;

// Frame `sequence` of writer `writer`: the sequence number in bytes 0-1.
CanFrame Numbered(uint32_t writer, uint16_t sequence) {
  CanFrame frame = Classic(kRequestBase + writer, 2);
  frame.data[0] = static_cast<uint8_t>(sequence & 0xFF);
  frame.data[1] = static_cast<uint8_t>(sequence >> 8);
  return frame;
}

template <typename Data>
uint32_t SequenceOf(const Data& data) {
  return static_cast<uint32_t>(data[0] | (data[1] << 8));
}

// Checks that every writer's frames came complete and in order; replies
// (id + kReplyOffset), when expected, right behind their request.
void ExpectWritersInOrder(const std::vector<CanFdFrame>& frames, bool withReplies) {
  std::vector<uint32_t> next(kWriters, 0);
  std::vector<bool> replyDue(kWriters, false);
  for (const CanFdFrame& frame : frames) {
    const bool reply = frame.id >= kRequestBase + kReplyOffset;
    const uint32_t writer = frame.id - kRequestBase - (reply ? kReplyOffset : 0);
    ASSERT_LT(writer, kWriters) << Describe(frame);
    if (reply) {
      ASSERT_TRUE(replyDue[writer]) << Describe(frame);
      EXPECT_EQ(SequenceOf(frame.data), next[writer] - 1);
      replyDue[writer] = false;
    } else {
      ASSERT_FALSE(replyDue[writer]) << "a request overtook the reply " << Describe(frame);
      EXPECT_EQ(SequenceOf(frame.data), next[writer]);
      ++next[writer];
      replyDue[writer] = withReplies;
    }
  }
  for (uint32_t writer = 0; writer < kWriters; ++writer) EXPECT_EQ(next[writer], kFramesEach);
}

// Every writer writes its frames; one thread reads kReader meanwhile.
std::vector<CanFdFrame> RunWritersAndReader() {
  std::vector<std::thread> writers;
  for (uint32_t writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([writer] {
      for (uint16_t sequence = 0; sequence < kFramesEach; ++sequence) {
        ASSERT_EQ(WriteClassic(kFirstWriter + writer, Numbered(writer, sequence)), kOk);
      }
    });
  }
  std::vector<CanFdFrame> received;
  std::atomic<bool> writersDone{false};
  std::thread reader([&] {
    // Every frame is queued once the writers are done: the first empty read
    // after that ends it.
    for (;;) {
      const bool done = writersDone.load();
      CanFrame frame{};
      const uint32_t status = CanLibRead(kReader, &frame, nullptr);
      if (status == kOk) {
        received.push_back(ToFd(frame));
      } else if (IsReceiveQueueEmpty(status)) {
        if (done) return;
        std::this_thread::yield();
      } else {
        ADD_FAILURE() << std::hex << status;
        return;
      }
    }
  });
  for (std::thread& writer : writers) writer.join();
  writersDone.store(true);
  reader.join();
  return received;
}

class ConcurrencyTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    ZbSim_EnableLog(0);
    ASSERT_EQ(Open(kReader, Kind::kClassic), kOk);
    for (uint32_t writer = 0; writer < kWriters; ++writer) {
      ASSERT_EQ(Open(kFirstWriter + writer, Kind::kClassic), kOk);
    }
  }
};

TEST_F(ConcurrencyTest, WritersAndAReaderKeepEveryWritersOrder) {
  ProbeNode probe;
  const std::vector<CanFdFrame> received = RunWritersAndReader();
  ExpectWritersInOrder(received, false);
  ExpectWritersInOrder(probe.Frames(), false);
}

class Replier {
 public:
  Replier() { id_.store(ZbSim_AttachNode(0, &Replier::OnFrame, this)); }
  ~Replier() { ZbSim_DetachNode(id_.load()); }
  Replier(const Replier&) = delete;
  Replier& operator=(const Replier&) = delete;

 private:
  // Thread: any writer thread, one at a time.
  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* frame) {
    // Frames may come before the constructor has stored the id.
    const uint32_t id = static_cast<Replier*>(user)->id_.load();
    if (id == 0 || frame->id >= kRequestBase + kReplyOffset) return;
    CanFdFrame reply = *frame;
    reply.id += kReplyOffset;
    EXPECT_EQ(ZbSim_NodeSend(id, &reply), kOk);
  }

  std::atomic<uint32_t> id_{0};
};

TEST_F(ConcurrencyTest, RepliesFromANodeStayBehindTheirRequests) {
  Replier replier;
  ProbeNode probe;
  const std::vector<CanFdFrame> received = RunWritersAndReader();
  ExpectWritersInOrder(received, true);
  ExpectWritersInOrder(probe.Frames(), true);
}

TEST_F(ConcurrencyTest, NodesComeAndGoWhileFramesFlow) {
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop.load()) {
      ProbeNode passing;
      Replier replying;
    }
  });
  const std::vector<CanFdFrame> received = RunWritersAndReader();
  stop.store(true);
  churn.join();
  // Replies come and go with the replier; the requests all arrive in order.
  std::vector<CanFdFrame> requests;
  for (const CanFdFrame& frame : received) {
    if (frame.id < kRequestBase + kReplyOffset) requests.push_back(frame);
  }
  ExpectWritersInOrder(requests, false);
}

}  // namespace
}  // namespace zbtest
