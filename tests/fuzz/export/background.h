// One step at a time on a second thread while the input's next steps run
// on the first, so that calls meet: two commands of one slave (busy), a
// command and the removal of its slave or channel, openings and closings.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fuzz_input.h"
#include "session.h"

namespace zxcp::fuzz {

class Background {
 public:
  Background() = default;
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Waits for the step before; then a length byte and that many bytes of
  // `s`'s input become the input of one step, run on a thread of its own.
  void Start(Session& s);
  // Waits for the step in progress, if any, and merges what it learnt.
  void Join(Session& s);

 private:
  std::vector<uint8_t> bytes_;
  std::unique_ptr<FuzzInput> in_;
  std::unique_ptr<Session> session_;
  std::thread thread_;
};

}  // namespace zxcp::fuzz
