#include "standin_fixture.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <iterator>
#include <sstream>

namespace zbtest {
namespace {

constexpr std::array<uint8_t, 16> kBytesOfLengthCode{0, 1,  2,  3,  4,  5,  6,  7,
                                                     8, 12, 16, 20, 24, 32, 48, 64};

template <typename Data>
void FillCounting(Data& data, uint8_t seed) {
  uint8_t value = seed;
  for (auto& byte : data) byte = value++;
}

template <typename Data>
std::string DescribeFields(uint32_t id, uint8_t type, uint8_t length, const Data& data,
                           std::size_t bytes) {
  std::ostringstream out;
  out << std::hex << "id=" << id << " type=" << unsigned{type} << " len=" << unsigned{length}
      << " data=";
  for (std::size_t i = 0; i < std::min(bytes, std::size(data)); ++i) {
    out << std::setw(2) << std::setfill('0') << unsigned{data[i]};
  }
  return out.str();
}

}  // namespace

std::size_t DataBytes(uint8_t lengthCode) {
  return lengthCode < kBytesOfLengthCode.size() ? kBytesOfLengthCode[lengthCode] : 0;
}

CanFrame Classic(uint32_t id, uint8_t length, uint8_t type, uint8_t seed) {
  CanFrame frame{};
  frame.id = id;
  frame.messageType = type;
  frame.length = length;
  FillCounting(frame.data, seed);
  return frame;
}

CanFdFrame Fd(uint32_t id, uint8_t lengthCode, uint8_t type, uint8_t seed) {
  CanFdFrame frame{};
  frame.id = id;
  frame.messageType = type;
  frame.lengthCode = lengthCode;
  FillCounting(frame.data, seed);
  return frame;
}

CanFdFrame ToFd(const CanFrame& frame) {
  CanFdFrame fd{};
  fd.id = frame.id;
  fd.messageType = frame.messageType;
  fd.lengthCode = frame.length;
  std::copy(std::begin(frame.data), std::end(frame.data), fd.data);
  return fd;
}

CanFrame ToClassic(const CanFdFrame& frame) {
  CanFrame classic{};
  classic.id = frame.id;
  classic.messageType = frame.messageType;
  classic.length = frame.lengthCode;
  std::copy_n(frame.data, std::size(classic.data), classic.data);
  return classic;
}

std::string Describe(const CanFdFrame& frame) {
  return DescribeFields(frame.id, frame.messageType, frame.lengthCode, frame.data,
                        DataBytes(frame.lengthCode));
}

std::string Describe(const CanFrame& frame) {
  return DescribeFields(frame.id, frame.messageType, frame.length, frame.data, frame.length);
}

uint32_t Open(uint32_t channel, Kind kind) {
  constexpr uint32_t kAnyValue = 0;
  return kind == Kind::kFd ? CanLibInitializeFD(channel, kAnyValue)
                           : CanLibInitialize(channel, kAnyValue, kAnyValue, kAnyValue, kAnyValue);
}

uint32_t WriteClassic(uint32_t channel, CanFrame frame) { return CanLibWrite(channel, &frame); }
uint32_t WriteFd(uint32_t channel, CanFdFrame frame) { return CanLibWriteFD(channel, &frame); }

std::vector<CanFrame> DrainClassic(uint32_t channel) {
  std::vector<CanFrame> frames;
  for (;;) {
    CanFrame frame{};
    const uint32_t status = CanLibRead(channel, &frame, nullptr);
    if (status != kOk) {
      EXPECT_TRUE(IsReceiveQueueEmpty(status)) << std::hex << status;
      return frames;
    }
    frames.push_back(frame);
  }
}

std::vector<CanFdFrame> DrainFd(uint32_t channel) {
  std::vector<CanFdFrame> frames;
  for (;;) {
    CanFdFrame frame{};
    const uint32_t status = CanLibReadFD(channel, &frame, nullptr);
    if (status != kOk) {
      EXPECT_TRUE(IsReceiveQueueEmpty(status)) << std::hex << status;
      return frames;
    }
    frames.push_back(frame);
  }
}

ProbeNode::ProbeNode(uint32_t bus) : id_(ZbSim_AttachNode(bus, &ProbeNode::OnFrame, this)) {
  EXPECT_NE(id_, 0u);
}

ProbeNode::~ProbeNode() { ZbSim_DetachNode(id_); }

std::vector<CanFdFrame> ProbeNode::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

void ZORLI_CANLIB_CALL ProbeNode::OnFrame(void* user, const CanFdFrame* frame) {
  auto* probe = static_cast<ProbeNode*>(user);
  std::lock_guard<std::mutex> lock(probe->mutex_);
  probe->frames_.push_back(*frame);
}

}  // namespace zbtest
