#include "sim_fixture.h"

#include <algorithm>
#include <array>
#include <thread>

namespace zsim::test {
namespace {

constexpr uint8_t kTypeExtended = 0x02;
constexpr uint8_t kTypeFd = 0x04;
constexpr uint8_t kTypeBrs = 0x08;
constexpr std::array<uint8_t, 16> kFdLengths{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
constexpr auto kPoll = std::chrono::microseconds(200);
constexpr std::size_t kConnectMaxCto = 3;  // CONNECT's response byte

std::size_t BytesOf(const CanFdFrame& frame) {
  return (frame.messageType & kTypeFd) != 0 ? kFdLengths[frame.lengthCode & 0x0F]
                                            : std::min<std::size_t>(frame.lengthCode, 8);
}

}  // namespace

const std::string& StateFolder() {
  static const std::string folder = [] {
    const std::string made = MakeTempFolder();
    SetEnvironment("ZORLI_SIM_STATE", made.c_str());
    return made;
  }();
  return folder;
}

ZorliSimStatistics StatsOf(uint32_t handle) {
  ZorliSimStatistics stats{};
  EXPECT_EQ(ZorliSim_GetStatistics(handle, &stats), ZORLI_SIM_OK);
  return stats;
}

// ---- Raw frames ---------------------------------------------------------------

void SimRawTest::SetUp() {
  ASSERT_FALSE(StateFolder().empty());
  ZbSim_Reset();
  ZbSim_EnableLog(0);
  ASSERT_EQ(CanLibInitializeFD(kTester, 0), kZbStatusOk);
}

void SimRawTest::TearDown() {
  ZorliSim_StopAll();
  CanLibUninitialize(kTester);
  ZbSim_Reset();
}

ZorliSimOptions SimRawTest::Options(uint32_t ecu) {
  ZorliSimOptions options{};
  EXPECT_EQ(ZorliSim_DefaultOptions(ecu, &options), ZORLI_SIM_OK);
  options.manualClock = 1;
  options.persistent = 0;
  return options;
}

uint32_t SimRawTest::Start(const ZorliSimOptions& options) {
  uint32_t handle = 0;
  EXPECT_EQ(ZorliSim_Start(&options, &handle), ZORLI_SIM_OK);
  if (ecu_ == 0) ecu_ = handle;
  started_.push_back(handle);
  return handle;
}

void SimRawTest::Send(uint32_t id, const Bytes& packet, bool fd, bool brs) {
  CanFdFrame frame{};
  frame.id = id & 0x1FFFFFFF;
  frame.messageType = static_cast<uint8_t>((id & 0x80000000u) != 0 ? kTypeExtended : 0);
  const std::size_t size = std::min<std::size_t>(packet.size(), fd ? 64 : 8);
  std::copy_n(packet.begin(), size, &frame.data[0]);
  if (fd) {
    frame.messageType = static_cast<uint8_t>(frame.messageType | kTypeFd | (brs ? kTypeBrs : 0));
    uint8_t code = 0;
    while (kFdLengths[code] < size) ++code;
    frame.lengthCode = code;
  } else {
    frame.lengthCode = static_cast<uint8_t>(size);
  }
  ASSERT_EQ(CanLibWriteFD(kTester, &frame), kZbStatusOk);
}

void SimRawTest::Pump() {
  CanFdFrame frame{};
  while (CanLibReadFD(kTester, &frame, nullptr) == kZbStatusOk) {
    Frame got;
    got.id = frame.id | ((frame.messageType & kTypeExtended) != 0 ? 0x80000000u : 0);
    got.type = frame.messageType;
    got.data.assign(&frame.data[0], &frame.data[0] + BytesOf(frame));
    received_.push_back(got);
  }
}

std::optional<Frame> SimRawTest::Next(uint32_t id) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  do {
    Pump();
    const auto found = std::find_if(received_.begin(), received_.end(),
                                    [id](const Frame& frame) { return frame.id == id; });
    if (found != received_.end()) {
      Frame frame = *found;
      received_.erase(found);
      return frame;
    }
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

bool SimRawTest::Silent(uint32_t id) {
  const auto deadline = std::chrono::steady_clock::now() + kQuiet;
  while (std::chrono::steady_clock::now() < deadline) {
    Pump();
    if (std::any_of(received_.begin(), received_.end(),
                    [id](const Frame& frame) { return frame.id == id; })) {
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

Frame SimRawTest::Command(const Bytes& packet, unsigned ecu, bool fd) {
  Send(CommandIdOf(ecu), packet, fd);
  std::optional<Frame> answer = Next(ResponseIdOf(ecu));
  if (!answer) {
    ADD_FAILURE() << "no answer to command 0x" << std::hex << unsigned{packet.at(0)};
    return Frame{0, 0, Bytes(8, 0)};
  }
  return *answer;
}

Frame SimRawTest::Connect(unsigned ecu, bool fd) {
  const Frame answer = Command({0xFF, 0x00}, ecu, fd);
  EXPECT_EQ(answer.data.at(0), kRes);
  return answer;
}

Bytes SimRawTest::Head(const Frame& frame, std::size_t count) {
  Bytes head(frame.data.begin(),
             frame.data.begin() + static_cast<std::ptrdiff_t>(std::min(count, frame.data.size())));
  return head;
}

// ---- Through the library -----------------------------------------------------------

SlaveTimingConfig Timing(uint16_t t1) { return SlaveTimingConfig{t1, t1, t1, t1, t1, t1, t1, 0}; }

CanSlaveAddressing AddressingOf(unsigned ecu) {
  CanSlaveAddressing addressing{};
  addressing.broadcastId = kBroadcast;
  addressing.commandId = CommandIdOf(ecu);
  addressing.responseId = ResponseIdOf(ecu);
  return addressing;
}

void SimApiTest::SetUp() {
  ASSERT_FALSE(StateFolder().empty());
  ZbSim_Reset();
  ZbSim_EnableLog(0);
}

void SimApiTest::TearDown() {
  if (open_) XCP_UninitializeChannel(channel_);
  ZorliSim_StopAll();
  ZbSim_Reset();
}

uint32_t SimApiTest::AddEcu(const ZorliSimOptions& options, uint32_t* slave) {
  uint32_t handle = 0;
  EXPECT_EQ(ZorliSim_Start(&options, &handle), ZORLI_SIM_OK);
  EXPECT_EQ(XCP_AddSlaveOnCAN(channel_, AddressingOf(options.ecu), Timing(), slave), XCP_ACK);
  return handle;
}

void SimApiTest::Begin(const ZorliSimOptions& options, bool fd) {
  const ResultCode opened = fd ? XCP_InitializeCanChannelFD(&channel_, 1, 0)
                               : XCP_InitializeCanChannel(&channel_, 1, 0, 0, 0, 0);
  ASSERT_EQ(opened, XCP_ACK);
  open_ = true;
  ecu_ = AddEcu(options, &slave_);
}

void SimApiTest::ConnectSlave(uint32_t slave) {
  ASSERT_EQ(XCP_Connect(slave, 0, response_, sizeof response_), XCP_ACK);
  maxCto_ = response_[kConnectMaxCto];
}

void SimApiTest::Unlock(uint32_t slave, uint8_t resource) {
  Bytes seed;
  ASSERT_EQ(XCP_GetSeed(slave, 0, resource, response_, sizeof response_), XCP_ACK);
  std::size_t total = response_[1];
  // GET_SEED's parts and UNLOCK's frames carry MAX_CTO - 2 bytes each.
  ASSERT_GT(maxCto_, 2u);
  const std::size_t perFrame = maxCto_ - 2;
  seed.insert(seed.end(), response_ + 2, response_ + 2 + std::min(total, perFrame));
  while (seed.size() < total) {
    ASSERT_EQ(XCP_GetSeed(slave, 1, 0, response_, sizeof response_), XCP_ACK);
    const std::size_t remaining = response_[1];
    ASSERT_EQ(remaining, total - seed.size());
    seed.insert(seed.end(), response_ + 2, response_ + 2 + std::min(remaining, perFrame));
  }
  Bytes key(seed.size());
  for (std::size_t i = 0; i < seed.size(); ++i) {
    key[i] = static_cast<uint8_t>(seed[i] ^ 0x5A ^ static_cast<uint8_t>(i));
  }
  for (std::size_t sent = 0; sent < key.size(); sent += perFrame) {
    ASSERT_EQ(XCP_Unlock(slave, static_cast<uint8_t>(key.size() - sent), key.data() + sent,
                         response_, sizeof response_),
              XCP_ACK);
  }
  EXPECT_EQ(response_[1] & resource, 0);
}

Bytes SimApiTest::NextCommandPacket(uint32_t slave, std::size_t count) {
  uint8_t packet[255] = {};
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (XCP_DequeuePacket(slave, XCP_COMMAND_QUEUE, packet, sizeof packet) == XCP_ACK) {
      return Bytes(packet, packet + count);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "no packet in the command queue";
  return Bytes(count, 0);
}

void SimApiTest::ExpectErrorPacket(uint32_t slave, uint8_t code, std::size_t count) {
  const Bytes packet = NextCommandPacket(slave, count);
  EXPECT_EQ(packet.at(0), kErr);
  EXPECT_EQ(packet.at(1), code) << "error code";
}

Bytes SimApiTest::HostRead(uint32_t address, std::size_t length, uint32_t page, uint32_t ecu) {
  Bytes data(length);
  EXPECT_EQ(ZorliSim_ReadMemory(ecu != 0 ? ecu : ecu_, page, address, data.data(),
                                static_cast<uint32_t>(length)),
            ZORLI_SIM_OK);
  return data;
}

}  // namespace zsim::test
