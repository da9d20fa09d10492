// Benchmark support: simulated ECUs 1 to 7 on a paced bus, as zxcp starts
// them, one CAN channel of the library, and a connected session with each
// ECU on its own identifiers. Everything is taken down in reverse order
// when the fleet goes, the bus unpaced again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZorliSimECU.h"
#include "session/channel.h"
#include "session/session.h"

namespace zxcp::bench {

struct BusSettings {
  bool fd = false;
  uint32_t nominalBitRate = 1000000;
  uint32_t dataBitRate = 0;  // CAN FD's data phase (bit-rate switch); 0: none
};

class EcuFleet {
 public:
  static constexpr uint32_t kBus = 0;
  static constexpr uint32_t kEcus = 7;

  static session::Result<std::unique_ptr<EcuFleet>> Start(const BusSettings& bus);
  ~EcuFleet();
  EcuFleet(const EcuFleet&) = delete;
  EcuFleet& operator=(const EcuFleet&) = delete;

  std::vector<std::unique_ptr<session::Session>>& sessions() { return sessions_; }
  // Every ECU's counters since it started, ECU 1 first.
  std::vector<ZorliSimStatistics> Statistics() const;

 private:
  EcuFleet() = default;
  session::Status StartEcus(const BusSettings& bus);
  session::Status Connect(const BusSettings& bus);

  std::vector<uint32_t> ecus_;  // simulator handles
  std::unique_ptr<session::Channel> channel_;
  std::vector<std::unique_ptr<session::Session>> sessions_;
};

}  // namespace zxcp::bench
