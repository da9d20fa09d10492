#include "counting_sink.h"

#include <cmath>
#include <cstdio>

namespace zxcp::bench {

namespace {

constexpr std::size_t kBitsPerByte = 8;
// Reports on stderr per sink, so that a broken run does not flood it.
constexpr uint64_t kMaxReports = 5;

uint64_t MaskOf(std::size_t bytes) {
  return bytes >= sizeof(uint64_t) ? ~uint64_t{0} : (uint64_t{1} << (kBitsPerByte * bytes)) - 1;
}

}  // namespace

void CountingSink::Watch(const session::DaqRecording& recording, uint32_t counterAddress,
                         double counterTickSeconds) {
  const auto& lists = recording.plan().lists;
  const auto& signals = recording.signals();
  counters_.assign(lists.size(), std::nullopt);
  events_.clear();
  for (std::size_t l = 0; l < lists.size(); ++l) {
    events_.push_back(lists[l].event);
    // A sample's fields follow the list's signals in the order of its entries.
    const std::vector<std::size_t>& members = lists[l].signals;
    for (std::size_t f = 0; f < members.size(); ++f) {
      const session::DaqSignal& signal = signals[members[f]];
      if (signal.address != counterAddress) continue;
      Counter counter;
      counter.field = f;
      counter.mask = MaskOf(session::SignalTypeBytes(signal.type));
      counter.step = static_cast<uint64_t>(std::llround(lists[l].period / counterTickSeconds));
      counters_[l] = counter;
      break;
    }
  }
}

void CountingSink::OnSample(const session::DaqSample& sample) {
  ++samples_;
  if (sample.list < counters_.size() && counters_[sample.list]) {
    Counter& counter = *counters_[sample.list];
    const uint64_t value = (*sample.fields)[counter.field].value.bits & counter.mask;
    const uint64_t step = (value - counter.last.value_or(value)) & counter.mask;
    if (counter.last && step != counter.step) {
      ++gaps_;
      if (Reporting()) {
        std::fprintf(stderr, "%s, event %u: the counter stepped %llu, not %llu, at %.3f s\n",
                     name_.c_str(), unsigned{events_[sample.list]},
                     static_cast<unsigned long long>(step),
                     static_cast<unsigned long long>(counter.step), sample.time);
      }
    }
    counter.last = value;
  }
  if (next_ != nullptr) next_->OnSample(sample);
}

void CountingSink::OnIncident(const session::DaqIncident& incident) {
  ++incidents_;
  if (Reporting()) {
    std::fprintf(stderr, "%s: %s (%llu) at %.3f s\n", name_.c_str(),
                 session::DaqIncidentName(incident.kind),
                 static_cast<unsigned long long>(incident.count), incident.time);
  }
  if (next_ != nullptr) next_->OnIncident(incident);
}

bool CountingSink::Reporting() {
  if (reports_ == kMaxReports) return false;
  ++reports_;
  return true;
}

}  // namespace zxcp::bench
