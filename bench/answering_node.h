// Benchmark support: a node on the stand-in bus that answers every command
// frame it is given with a positive response on the next identifier (the
// slave's response identifier), so that round trips cost the library's
// part and nothing else.
#pragma once

#include <cstdint>

#include "ZorliBasicSim.h"

namespace zxcp::bench {

class AnsweringNode {
 public:
  // `isCommand` tells the command identifiers to answer.
  AnsweringNode(uint32_t bus, bool (*isCommand)(uint32_t id)) : isCommand_(isCommand) {
    node_ = ZbSim_AttachNode(bus, &OnFrame, this);
  }
  ~AnsweringNode() { ZbSim_DetachNode(node_); }
  AnsweringNode(const AnsweringNode&) = delete;
  AnsweringNode& operator=(const AnsweringNode&) = delete;

 private:
  // Thread: the writer's, inside CanLibWrite.
  static void ZORLI_CANLIB_CALL OnFrame(void* user, const CanFdFrame* frame) {
    const auto* self = static_cast<AnsweringNode*>(user);
    if (!self->isCommand_(frame->id)) return;
    CanFdFrame answer{};
    answer.id = frame->id + 1;
    answer.lengthCode = 8;
    answer.data[0] = 0xFF;
    ZbSim_NodeSend(self->node_, &answer);
  }

  bool (*const isCommand_)(uint32_t id);
  uint32_t node_ = 0;
};

}  // namespace zxcp::bench
