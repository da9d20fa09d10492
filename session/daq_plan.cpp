#include "session/daq_plan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "session/protocol.h"

namespace zxcp::session {

namespace {

constexpr std::size_t kMaxEntriesPerOdt = 255;  // ALLOC_ODT_ENTRY counts in a byte
constexpr std::size_t kMaxOdtsPerList = 255;    // ALLOC_ODT too
// Timestamp units 0-9 are 1 ns to 1 s, 0xA-0xC are 1 ps to 100 ps.
constexpr uint8_t kLastDecimalUnit = 9;
constexpr uint8_t kFirstPicoUnit = 0xA;
constexpr uint8_t kLastPicoUnit = 0xC;
constexpr double kNanosecond = 1e-9;
constexpr double kPicosecond = 1e-12;

Error Invalid(std::string text) { return MakeError(ErrorKind::kInvalidArgument, std::move(text)); }

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string Describe(const DaqSignal& signal) {
  return "signal " + signal.name + " (" + Hex(signal.address) + ":" + SignalTypeName(signal.type) +
         ")";
}

struct OdtRoom {
  std::size_t used = 0;  // bytes after the identification field
  std::size_t room = 0;
  uint8_t extension = 0;
};

// Places the signals of one event in their order, each into the first ODT
// with room for it (so that short signals fill the room the timestamp
// leaves in the first ODT).
Result<PlannedList> PackList(const std::vector<DaqSignal>& signals,
                             const std::vector<std::size_t>& members, const DaqLimits& limits,
                             std::size_t idBytes, std::size_t timestampBytes) {
  const std::size_t dto = limits.maxDto;
  const uint8_t keyRule = limits.processor.daqKeyByte & protocol::kDaqKeyExtensionMask;
  PlannedList list;
  std::vector<OdtRoom> rooms;
  for (const std::size_t index : members) {
    const DaqSignal& signal = signals[index];
    const std::size_t bytes = SignalTypeBytes(signal.type);
    const std::size_t elements = bytes / limits.addressGranularity;
    if (keyRule == protocol::kDaqKeyExtensionPerList &&
        signal.extension != signals[members.front()].extension) {
      return Fail(
          Invalid(Describe(signal) + ": the slave takes one address extension per DAQ list"));
    }
    std::size_t odt = 0;
    for (; odt < rooms.size(); ++odt) {
      const bool sameExtension = keyRule != protocol::kDaqKeyExtensionPerOdt ||
                                 list.odts[odt].entries.empty() ||
                                 rooms[odt].extension == signal.extension;
      if (sameExtension && rooms[odt].used + bytes <= rooms[odt].room &&
          list.odts[odt].entries.size() < kMaxEntriesPerOdt)
        break;
    }
    if (odt == rooms.size()) {
      const std::size_t room = dto - idBytes - (rooms.empty() ? timestampBytes : 0);
      rooms.push_back(OdtRoom{0, room, signal.extension});
      list.odts.emplace_back();
      // A signal too long for the first ODT, beside the timestamp, may fit
      // the next one; the first then carries the timestamp alone.
      if (bytes > room && odt == 0) {
        rooms.push_back(OdtRoom{0, dto - idBytes, signal.extension});
        list.odts.emplace_back();
        ++odt;
      }
      if (bytes > rooms[odt].room) {
        return Fail(Invalid(Describe(signal) + ": " + std::to_string(bytes) +
                            " bytes do not fit a DTO of " + std::to_string(dto) + " bytes"));
      }
    }
    OdtRoom& room = rooms[odt];
    PlannedEntry entry;
    entry.signal = index;
    entry.address = signal.address;
    entry.extension = signal.extension;
    entry.elements = static_cast<uint8_t>(elements);
    entry.offset = idBytes + (odt == 0 ? timestampBytes : 0) + room.used;
    room.used += bytes;
    room.extension = signal.extension;
    list.odts[odt].entries.push_back(entry);
  }
  for (const PlannedOdt& odt : list.odts) {
    for (const PlannedEntry& entry : odt.entries) list.signals.push_back(entry.signal);
  }
  return list;
}

Status CheckSignal(const DaqSignal& signal, const DaqLimits& limits) {
  const auto event = limits.events.find(signal.event);
  if (event == limits.events.end()) {
    return Fail(Invalid(Describe(signal) + ": the slave has no event channel " +
                        std::to_string(signal.event)));
  }
  if ((event->second.properties & protocol::kEventDaq) == 0 || event->second.maxDaqList == 0) {
    return Fail(Invalid(Describe(signal) + ": event channel " + std::to_string(signal.event) +
                        " takes no DAQ list"));
  }
  const std::size_t bytes = SignalTypeBytes(signal.type);
  const std::size_t ag = limits.addressGranularity;
  if (bytes % ag != 0) {
    return Fail(Invalid(Describe(signal) + ": not a whole number of the slave's " +
                        std::to_string(ag) + "-byte elements"));
  }
  const std::size_t granularity = std::max<std::size_t>(1, limits.resolution.granularityDaq);
  if (bytes % granularity != 0) {
    return Fail(Invalid(Describe(signal) + ": the slave's ODT entries come in " +
                        std::to_string(granularity) + "-byte steps"));
  }
  if (bytes / ag > limits.resolution.maxEntrySizeDaq) {
    return Fail(Invalid(Describe(signal) + ": entry too large, the slave takes at most " +
                        std::to_string(limits.resolution.maxEntrySizeDaq * ag) +
                        " bytes per ODT entry"));
  }
  return {};
}

}  // namespace

std::size_t IdentificationBytes(IdentificationField field) {
  constexpr std::array<std::size_t, 4> kBytes{1, 2, 3, 4};
  return kBytes[static_cast<std::size_t>(field)];
}

DaqEventInfo ParseDaqEventInfo(const Packet& response) {
  namespace at = protocol::daq_event_info;
  DaqEventInfo info;
  info.properties = response[at::kProperties];
  info.maxDaqList = response[at::kMaxDaqList];
  info.timeCycle = response[at::kTimeCycle];
  info.timeUnit = response[at::kTimeUnit];
  info.priority = response[at::kPriority];
  return info;
}

double TimestampUnitSeconds(uint8_t unit) {
  double seconds = 0;
  int steps = 0;
  if (unit <= kLastDecimalUnit) {
    seconds = kNanosecond;
    steps = unit;
  } else if (unit >= kFirstPicoUnit && unit <= kLastPicoUnit) {
    seconds = kPicosecond;
    steps = unit - kFirstPicoUnit;
  }
  for (int i = 0; i < steps; ++i) seconds *= 10;
  return seconds;
}

Result<DaqPlan> PlanDaq(const std::vector<DaqSignal>& signals, const DaqLimits& limits,
                        const std::map<uint16_t, DaqEventSettings>& settings, bool timestamps) {
  const DaqProcessorInfo& processor = limits.processor;
  if (signals.empty()) return Fail(Invalid("DAQ: no signals to record"));
  if ((processor.properties & protocol::kDaqDynamic) == 0) {
    return Fail(Invalid("DAQ: the slave's DAQ lists are static; only dynamic ones are configured"));
  }
  DaqPlan plan;
  plan.motorola = limits.motorola;
  plan.overloadMsb = (processor.properties & protocol::kDaqOverloadMsb) != 0;
  plan.overloadEvent = (processor.properties & protocol::kDaqOverloadEvent) != 0;
  plan.identification = static_cast<IdentificationField>(
      (processor.daqKeyByte & protocol::kDaqKeyIdentificationMask) >>
      protocol::kDaqKeyIdentificationShift);
  if (timestamps && (processor.properties & protocol::kDaqTimestampSupported) != 0) {
    const uint8_t mode = limits.resolution.timestampMode;
    const std::size_t size = mode & protocol::kTimestampSizeMask;
    const double unit = TimestampUnitSeconds(static_cast<uint8_t>(
        (mode & protocol::kTimestampUnitMask) >> protocol::kTimestampUnitShift));
    if ((size != 1 && size != 2 && size != 4) || unit == 0) {
      return Fail(MakeError(ErrorKind::kProtocol, "GET_DAQ_RESOLUTION_INFO: timestamp mode " +
                                                      std::to_string(mode) + " is not valid"));
    }
    plan.timestampBytes = size;
    plan.timestampSeconds = unit * std::max<uint16_t>(1, limits.resolution.timestampTicks);
  }
  const std::size_t idBytes = IdentificationBytes(plan.identification);
  if (limits.maxDto <= idBytes + plan.timestampBytes) {
    return Fail(MakeError(ErrorKind::kProtocol, "DAQ: MAX_DTO " + std::to_string(limits.maxDto) +
                                                    " leaves no room for data"));
  }
  std::map<uint16_t, std::vector<std::size_t>> byEvent;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (Status fits = CheckSignal(signals[i], limits); !fits) return Fail(fits.error());
    byEvent[signals[i].event].push_back(i);
  }
  const unsigned pidLimit =
      plan.overloadMsb ? protocol::kDtoPidCountWithOverloadBit : protocol::kDtoPidCount;
  for (const auto& [event, members] : byEvent) {
    auto list = PackList(signals, members, limits, idBytes, plan.timestampBytes);
    if (!list) return Fail(list.error());
    list->number = static_cast<uint16_t>(processor.minDaq + plan.lists.size());
    list->event = event;
    if (const auto found = settings.find(event); found != settings.end())
      list->settings = found->second;
    const uint8_t prescaler = list->settings.prescaler;
    if (prescaler == 0 ||
        (prescaler > 1 && (processor.properties & protocol::kDaqPrescalerSupported) == 0)) {
      return Fail(Invalid("event channel " + std::to_string(event) + ": prescaler " +
                          std::to_string(prescaler) + " is not offered by the slave"));
    }
    const DaqEventInfo& info = limits.events.at(event);
    list->period = info.timeCycle * TimestampUnitSeconds(info.timeUnit) * prescaler;
    const std::size_t odts = list->odts.size();
    const bool relative = plan.identification != IdentificationField::kAbsoluteOdt;
    if (odts > kMaxOdtsPerList || (relative && odts > pidLimit)) {
      return Fail(Invalid("event channel " + std::to_string(event) + ": too many signals, " +
                          std::to_string(odts) + " ODTs for one DAQ list"));
    }
    plan.odtCount += odts;
    plan.lists.push_back(std::move(*list));
  }
  if (plan.identification == IdentificationField::kAbsoluteOdt && plan.odtCount > pidLimit) {
    return Fail(Invalid("DAQ: too many signals, " + std::to_string(plan.odtCount) +
                        " ODTs where the slave's PIDs number " + std::to_string(pidLimit)));
  }
  return plan;
}

}  // namespace zxcp::session
