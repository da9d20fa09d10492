// Benchmark support: a DAQ sink that counts samples and checks that the
// ECU's millisecond counter steps by exactly one sample period in every
// list that records it, so that a sample lost anywhere between the ECU and
// the sink shows as a gap, whatever the decoder noticed. It may hand every
// sample on to a second sink (a file writer) as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/daq_recording.h"

namespace zxcp::bench {

class CountingSink : public session::DaqSink {
 public:
  // `name`: of the ECU, for the reports.
  explicit CountingSink(std::string name, session::DaqSink* next = nullptr)
      : name_(std::move(name)), next_(next) {}

  // Finds the counter (at `counterAddress`, read as any unsigned width) in
  // the recording's lists; before the first Poll.
  void Watch(const session::DaqRecording& recording, uint32_t counterAddress,
             double counterTickSeconds);

  void OnSample(const session::DaqSample& sample) override;
  void OnIncident(const session::DaqIncident& incident) override;

  uint64_t samples() const { return samples_; }
  uint64_t gaps() const { return gaps_; }
  uint64_t incidents() const { return incidents_; }

 private:
  struct Counter {
    std::size_t field = 0;  // in the list's sample fields
    uint64_t mask = 0;      // of the width it is read in
    uint64_t step = 0;      // ticks between two samples
    std::optional<uint64_t> last;
  };

  bool Reporting();

  const std::string name_;
  session::DaqSink* const next_;
  std::vector<uint16_t> events_;                  // per list
  std::vector<std::optional<Counter>> counters_;  // per list
  uint64_t samples_ = 0;
  uint64_t gaps_ = 0;
  uint64_t incidents_ = 0;
  uint64_t reports_ = 0;
};

}  // namespace zxcp::bench
