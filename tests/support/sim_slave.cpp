#include "sim_slave.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <thread>

namespace zxcp::test {

namespace {

constexpr uint32_t kIdMask = 0x1FFFFFFFu;

uint32_t SettingOf(const CanFdFrame& frame) {
  uint32_t setting = frame.id & kIdMask;
  if ((frame.messageType & kTypeExtended) != 0) setting |= kExt;
  if ((frame.messageType & kTypeBrs) != 0) setting |= kBrs;
  return setting;
}

// Identifier settings compared without the bit-rate switch, which a
// command frame takes from the broadcast identifier.
bool SameId(uint32_t a, uint32_t b) { return (a & ~kBrs) == (b & ~kBrs); }

}  // namespace

SimulatedSlave::SimulatedSlave(const Config& config) : config_(config) {
  node_ = ZbSim_AttachNode(config.bus, &SimulatedSlave::OnFrame, this);
}

SimulatedSlave::~SimulatedSlave() { ZbSim_DetachNode(node_); }

void SimulatedSlave::Answer(uint8_t commandCode, Bytes response) {
  const std::lock_guard<std::mutex> lock(mutex_);
  answers_[commandCode] = std::move(response);
}

void SimulatedSlave::AnswerAll(Bytes response) {
  const std::lock_guard<std::mutex> lock(mutex_);
  defaultAnswer_ = std::move(response);
}

void SimulatedSlave::AnswerNext(Bytes response) {
  const std::lock_guard<std::mutex> lock(mutex_);
  nextAnswers_.push_back(std::move(response));
}

void SimulatedSlave::SetSilent(bool silent) {
  const std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void SimulatedSlave::Send(const Bytes& data, std::optional<uint32_t> idSetting) {
  const uint32_t setting = idSetting.value_or(config_.responseId);
  const auto type =
      static_cast<uint8_t>(((setting & kExt) != 0 ? kTypeExtended : 0) |
                           (config_.fd ? kTypeFd : 0) | ((setting & kBrs) != 0 ? kTypeBrs : 0));
  const CanFdFrame frame = MakeFrame(setting & kIdMask, type, data);
  ZbSim_NodeSend(node_, &frame);
}

void ZORLI_CANLIB_CALL SimulatedSlave::OnFrame(void* user, const CanFdFrame* frame) {
  static_cast<SimulatedSlave*>(user)->Handle(*frame);
}

void SimulatedSlave::Handle(const CanFdFrame& frame) {
  const uint32_t setting = SettingOf(frame);
  if (!SameId(setting, config_.commandId) && !SameId(setting, config_.broadcastId)) return;
  BusFrame seen;
  seen.id = setting;
  seen.type = frame.messageType;
  const std::size_t length = (frame.messageType & kTypeFd) != 0
                                 ? DlcToLength(frame.lengthCode)
                                 : std::min<std::size_t>(frame.lengthCode, kClassicBytes);
  seen.data.assign(frame.data, frame.data + length);
  std::optional<Bytes> answer;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(seen);
    if (silent_) return;
    const uint8_t code = seen.data.empty() ? 0 : seen.data[0];
    if (!nextAnswers_.empty()) {
      answer = std::move(nextAnswers_.front());
      nextAnswers_.pop_front();
    } else if (auto it = answers_.find(code); it != answers_.end()) {
      answer = it->second;
    } else if (defaultAnswer_) {
      answer = *defaultAnswer_;
    } else {
      answer = Bytes{0xFF};
    }
  }
  if (!answer->empty()) Send(*answer);
}

std::vector<BusFrame> SimulatedSlave::Commands() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

BusFrame SimulatedSlave::LastCommand() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_FALSE(commands_.empty()) << "the slave received no command";
  return commands_.empty() ? BusFrame{} : commands_.back();
}

std::size_t SimulatedSlave::CommandCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return commands_.size();
}

void SimulatedSlave::AwaitCommandsAbove(std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (CommandCount() <= count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SimulatedSlave::ClearCommands() {
  const std::lock_guard<std::mutex> lock(mutex_);
  commands_.clear();
}

CanSlaveAddressing Addressing(uint32_t broadcastId, uint32_t commandId, uint32_t responseId) {
  CanSlaveAddressing addressing{};
  addressing.broadcastId = broadcastId;
  addressing.commandId = commandId;
  addressing.responseId = responseId;
  return addressing;
}

SlaveTimingConfig Timing(uint16_t t1, uint16_t others) {
  SlaveTimingConfig timing{};
  timing.T1 = t1;
  timing.T2 = timing.T3 = timing.T4 = timing.T5 = timing.T6 = timing.T7 = others;
  return timing;
}

void XcpApiTest::SetUp() {
  ZbSim_Reset();
  channel_ = OpenChannel(kCanChannel, false);
  node_ = std::make_unique<SimulatedSlave>(nodeConfig_);
  AddNodeSlave(Timing());
}

void XcpApiTest::TearDown() {
  if (busy_.joinable()) EndBusy();
  for (uint16_t channel : opened_) XCP_UninitializeChannel(channel);
  opened_.clear();
  node_.reset();
  ZbSim_Reset();
}

uint16_t XcpApiTest::OpenChannel(uint16_t canChannel, bool fd) {
  uint16_t handle = 0;
  const ResultCode result = fd ? XCP_InitializeCanChannelFD(&handle, canChannel, 0)
                               : XCP_InitializeCanChannel(&handle, canChannel, 0, 0, 0, 0);
  EXPECT_EQ(result, XCP_ACK) << "opening CAN channel " << canChannel;
  if (result == XCP_ACK) opened_.push_back(handle);
  return handle;
}

void XcpApiTest::UseFd() {
  XCP_UninitializeChannel(channel_);
  opened_.erase(std::remove(opened_.begin(), opened_.end(), channel_), opened_.end());
  node_.reset();
  nodeConfig_.fd = true;
  channel_ = OpenChannel(kCanChannel, true);
  node_ = std::make_unique<SimulatedSlave>(nodeConfig_);
  AddNodeSlave(Timing());
}

void XcpApiTest::ConnectWith(uint8_t commModeBasic, uint8_t maxCto, uint16_t maxDto) {
  const bool motorola = (commModeBasic & 0x01) != 0;
  const auto high = static_cast<uint8_t>(maxDto >> 8);
  const auto low = static_cast<uint8_t>(maxDto & 0xFF);
  node_->AnswerNext({0xFF, 0x00, commModeBasic, maxCto, motorola ? high : low,
                     motorola ? low : high, 0x01, 0x01});
  std::array<uint8_t, 8> response{};
  ASSERT_EQ(XCP_Connect(slave_, 0, response.data(), static_cast<uint8_t>(response.size())),
            XCP_ACK);
  node_->ClearCommands();
}

Bytes XcpApiTest::LastCommandBytes(std::size_t count) const {
  const BusFrame frame = node_->LastCommand();
  const std::size_t available = frame.data.size() > 1 ? frame.data.size() - 1 : 0;
  const auto begin = frame.data.begin() + (frame.data.empty() ? 0 : 1);
  return Bytes(begin, begin + static_cast<std::ptrdiff_t>(std::min(count, available)));
}

void XcpApiTest::UseTiming(const SlaveTimingConfig& timing) {
  ASSERT_EQ(XCP_RemoveSlave(slave_), XCP_ACK);
  AddNodeSlave(timing);
}

void XcpApiTest::AddNodeSlave(const SlaveTimingConfig& timing) {
  ASSERT_EQ(XCP_AddSlaveOnCAN(
                channel_,
                Addressing(nodeConfig_.broadcastId, nodeConfig_.commandId, nodeConfig_.responseId),
                timing, &slave_),
            XCP_ACK);
}

ResultCode XcpApiTest::DequeueWithin(uint32_t queue, uint8_t* buffer, uint16_t bufferLength) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    const ResultCode result = XCP_DequeuePacket(slave_, queue, buffer, bufferLength);
    if (result != XCP_QUEUE_EMPTY || std::chrono::steady_clock::now() > deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void XcpApiTest::SyncReceive() {
  const Bytes marker{0xFD, 0x5A, 0xA5};  // an event packet nobody else sends
  node_->Send(marker);
  PacketBuffer packet{};
  while (DequeueWithin(XCP_COMMAND_QUEUE, packet.data(), kAnyLength) == XCP_ACK) {
    if (std::equal(marker.begin(), marker.end(), packet.begin())) return;
  }
  ADD_FAILURE() << "the marker packet did not arrive";
}

void XcpApiTest::BeginBusy() {
  node_->SetSilent(true);
  const std::size_t before = node_->CommandCount();
  busy_ = std::thread([this] {
    PacketBuffer response{};
    busyResult_ = XCP_GetStatus(slave_, response.data(), kAnyLength);
  });
  node_->AwaitCommandsAbove(before);
  // The frame is on the bus, so the first thread holds the slave's lock or
  // has marked its command pending: this call's own transaction sees it.
  EXPECT_EQ(XCP_GetStatus(slave_, nullptr, 0), XCP_ERR_CMD_BUSY);
}

ResultCode XcpApiTest::EndBusy() {
  node_->SetSilent(false);
  node_->Send({0xFF});
  busy_.join();
  return busyResult_;
}

ResultCode XcpApiTest::CallWithinDeadline(const std::function<ResultCode()>& call) {
  std::future<ResultCode> result = std::async(std::launch::async, call);
  if (result.wait_for(kPatience) != std::future_status::ready) {
    ADD_FAILURE() << "the call did not end by its short timeout";
    node_->SetSilent(false);
    node_->Send({0xFF});
  }
  return result.get();
}

}  // namespace zxcp::test
