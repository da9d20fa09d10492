// A scripted XCP slave: a node of the stand-in's virtual bus that answers
// the frames appearing on its bus as the fuzzer's input tells it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "ZorliBasicSim.h"
#include "ZorliXCP.h"

namespace zxcp::fuzz {

class ScriptedNode {
 public:
  // The frames sent for one frame seen; none is a silent slave.
  struct Answer {
    static constexpr std::size_t kMaxFrames = 3;
    std::array<CanFdFrame, kMaxFrames> frames{};
    std::size_t count = 0;
  };

  explicit ScriptedNode(uint32_t bus);
  ~ScriptedNode();
  ScriptedNode(const ScriptedNode&) = delete;
  ScriptedNode& operator=(const ScriptedNode&) = delete;

  // Scripted answers go first, one per frame seen, oldest first.
  void Script(const Answer& answer);
  // Without a scripted answer, a command on the command or broadcast
  // identifier of a registered slave gets a plain positive response (a
  // CONNECT response of MAX_CTO 8 and MAX_DTO 8) on that slave's response
  // identifier, so that ordinary call sequences get through.
  void Learn(const CanSlaveAddressing& addressing);
  // Sends a frame unasked; the stand-in's status.
  uint32_t Send(const CanFdFrame& frame) const;

 private:
  // Bounds what an input can pile up.
  static constexpr std::size_t kMaxScripted = 32;
  static constexpr std::size_t kMaxLearnt = 32;

  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* frame);
  Answer AnswerTo(const CanFdFrame& frame);

  uint32_t id_ = 0;
  std::mutex mutex_;
  std::deque<Answer> scripted_;
  std::vector<CanSlaveAddressing> learnt_;
};

}  // namespace zxcp::fuzz
