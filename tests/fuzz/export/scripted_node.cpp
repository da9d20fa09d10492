#include "scripted_node.h"

#include "frame_values.h"

namespace zxcp::fuzz {

namespace {

// The positive response sent when nothing is scripted: as a CONNECT
// response, Intel order, AG 1, MAX_CTO 8, MAX_DTO 8, versions 1.
constexpr std::array<uint8_t, kClassicBytes> kPlainResponse{kPidResponse, 0x00, 0x00, 0x08,
                                                            0x08,         0x00, 0x01, 0x01};

bool Addressed(uint32_t setting, const CanFdFrame& frame) {
  const bool extended = (setting & XCP_ID_EXTENDED) != 0;
  return (setting & kIdBits) == frame.id && extended == ((frame.messageType & kTypeExtended) != 0);
}

}  // namespace

ScriptedNode::ScriptedNode(uint32_t bus)
    : id_(ZbSim_AttachNode(bus, &ScriptedNode::OnFrame, this)) {}

ScriptedNode::~ScriptedNode() { ZbSim_DetachNode(id_); }

void ScriptedNode::Script(const Answer& answer) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (scripted_.size() < kMaxScripted) scripted_.push_back(answer);
}

void ScriptedNode::Learn(const CanSlaveAddressing& addressing) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (learnt_.size() < kMaxLearnt) learnt_.push_back(addressing);
}

uint32_t ScriptedNode::Send(const CanFdFrame& frame) const { return ZbSim_NodeSend(id_, &frame); }

void ZORLI_CANLIB_CALL ScriptedNode::OnFrame(void* user, const CanFdFrame* frame) {
  auto* node = static_cast<ScriptedNode*>(user);
  // Decided under the lock, sent without it: sending delivers to the other
  // nodes of the bus on this thread.
  const Answer answer = node->AnswerTo(*frame);
  for (std::size_t i = 0; i < answer.count; ++i) node->Send(answer.frames[i]);
}

ScriptedNode::Answer ScriptedNode::AnswerTo(const CanFdFrame& frame) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Answer answer;
  if (!scripted_.empty()) {
    answer = scripted_.front();
    scripted_.pop_front();
    return answer;
  }
  for (const CanSlaveAddressing& slave : learnt_) {
    if (!Addressed(slave.commandId, frame) && !Addressed(slave.broadcastId, frame)) continue;
    CanFdFrame& response = answer.frames[0];
    response.id = slave.responseId & kIdBits;
    const bool fd = (frame.messageType & kTypeFd) != 0;
    if ((slave.responseId & XCP_ID_EXTENDED) != 0) response.messageType |= kTypeExtended;
    if (fd) response.messageType |= kTypeFd;
    if (fd && (slave.responseId & XCP_ID_BRS) != 0) response.messageType |= kTypeBitRateSwitch;
    response.lengthCode = kClassicBytes;
    for (std::size_t i = 0; i < kPlainResponse.size(); ++i) response.data[i] = kPlainResponse[i];
    answer.count = 1;
    break;
  }
  return answer;
}

}  // namespace zxcp::fuzz
