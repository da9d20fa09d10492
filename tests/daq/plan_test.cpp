#include <gtest/gtest.h>

#include "tests/daq/daq_limits.h"

namespace zxcp::session::test {
namespace {

using T = SignalType;

struct Layout {
  std::size_t odt;
  std::size_t signal;
  std::size_t offset;
};

struct PlanCase {
  const char* name;
  uint16_t maxDto;
  std::vector<T> types;
  std::vector<Layout> layout;  // every entry of the one list
};

class PlanLayoutTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanLayoutTest, PacksSignalsIntoOdtsThatFitOneDto) {
  const PlanCase& c = GetParam();
  std::vector<DaqSignal> signals;
  for (std::size_t i = 0; i < c.types.size(); ++i)
    signals.push_back(
        Signal("s" + std::to_string(i), 0x20000000 + static_cast<uint32_t>(4 * i), c.types[i]));
  auto plan = PlanDaq(signals, SimLikeLimits(c.maxDto));
  ASSERT_TRUE(plan) << plan.error().text;
  ASSERT_EQ(plan->lists.size(), 1u);
  std::vector<Layout> layout;
  for (std::size_t o = 0; o < plan->lists[0].odts.size(); ++o) {
    std::size_t end = 0;
    for (const PlannedEntry& entry : plan->lists[0].odts[o].entries) {
      layout.push_back({o, entry.signal, entry.offset});
      EXPECT_EQ(entry.elements, SignalTypeBytes(c.types[entry.signal]));
      end = std::max(end, entry.offset + entry.elements);
    }
    EXPECT_LE(end, c.maxDto);
  }
  ASSERT_EQ(layout.size(), c.layout.size());
  for (std::size_t i = 0; i < layout.size(); ++i) {
    EXPECT_EQ(layout[i].odt, c.layout[i].odt) << i;
    EXPECT_EQ(layout[i].signal, c.layout[i].signal) << i;
    EXPECT_EQ(layout[i].offset, c.layout[i].offset) << i;
  }
}

// Classic CAN: PID and timestamp leave 3 bytes in the first ODT, 7 in the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanLayoutTest,
    ::testing::Values(PlanCase{"u8_beside_timestamp", 8, {T::kU8}, {{0, 0, 5}}},
                      PlanCase{"u32_needs_second_odt", 8, {T::kU32}, {{1, 0, 1}}},
                      PlanCase{"short_signal_fills_first_odt",
                               8,
                               {T::kU32, T::kF32, T::kU16, T::kU8},
                               {{0, 2, 5}, {0, 3, 7}, {1, 0, 1}, {2, 1, 1}}},
                      PlanCase{"fd_one_odt",
                               64,
                               {T::kU32, T::kF32, T::kU16, T::kU8, T::kF64},
                               {{0, 0, 5}, {0, 1, 9}, {0, 2, 13}, {0, 3, 15}, {0, 4, 16}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanTest, F64OnClassicCanIsAnEntryTooLarge) {
  auto plan = PlanDaq({Signal("time", 0x20000010, T::kF64)}, SimLikeLimits(8));
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().kind, ErrorKind::kInvalidArgument);
  EXPECT_NE(plan.error().text.find("entry too large"), std::string::npos) << plan.error().text;
  EXPECT_NE(plan.error().text.find("time"), std::string::npos);
}

TEST(PlanTest, OneListPerEventInEventOrderFromMinDaq) {
  DaqLimits limits = SimLikeLimits(64);
  limits.processor.minDaq = 2;
  auto plan = PlanDaq({Signal("a", 0x20000000, T::kU32, 2), Signal("b", 0x20000004, T::kF32, 0),
                       Signal("c", 0x20000008, T::kU16, 2)},
                      limits, {{2, DaqEventSettings{5, 0x10}}});
  ASSERT_TRUE(plan) << plan.error().text;
  ASSERT_EQ(plan->lists.size(), 2u);
  EXPECT_EQ(plan->lists[0].event, 0);
  EXPECT_EQ(plan->lists[0].number, 2);
  EXPECT_DOUBLE_EQ(plan->lists[0].period, 0.001);
  EXPECT_EQ(plan->lists[1].event, 2);
  EXPECT_EQ(plan->lists[1].number, 3);
  EXPECT_EQ(plan->lists[1].settings.prescaler, 5);
  EXPECT_EQ(plan->lists[1].settings.priority, 0x10);
  EXPECT_DOUBLE_EQ(plan->lists[1].period, 0.5);
  EXPECT_EQ(plan->lists[1].signals, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(plan->timestampBytes, 4u);
  EXPECT_DOUBLE_EQ(plan->timestampSeconds, 1e-6);
}

struct RefusalCase {
  const char* name;
  std::vector<DaqSignal> signals;
  DaqLimits limits;
  const char* text;  // part of the message
};

DaqLimits With(DaqLimits limits, void (*change)(DaqLimits&)) {
  change(limits);
  return limits;
}

class PlanRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PlanRefusalTest, NamesWhatDoesNotFit) {
  const RefusalCase& c = GetParam();
  auto plan = PlanDaq(c.signals, c.limits);
  ASSERT_FALSE(plan);
  EXPECT_NE(plan.error().text.find(c.text), std::string::npos) << plan.error().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanRefusalTest,
    ::testing::Values(
        RefusalCase{"no_signals", {}, SimLikeLimits(), "no signals"},
        RefusalCase{
            "unknown_event", {Signal("x", 0, T::kU8, 9)}, SimLikeLimits(), "no event channel 9"},
        RefusalCase{"static_lists",
                    {Signal("x", 0, T::kU8)},
                    With(SimLikeLimits(), [](DaqLimits& l) { l.processor.properties = 0; }),
                    "static"},
        RefusalCase{"entry_size_limit",
                    {Signal("x", 0, T::kU32)},
                    With(SimLikeLimits(), [](DaqLimits& l) { l.resolution.maxEntrySizeDaq = 2; }),
                    "entry too large"},
        RefusalCase{"granularity",
                    {Signal("x", 0, T::kU8)},
                    With(SimLikeLimits(), [](DaqLimits& l) { l.resolution.granularityDaq = 2; }),
                    "2-byte steps"},
        RefusalCase{"address_granularity",
                    {Signal("x", 0, T::kU8)},
                    With(SimLikeLimits(), [](DaqLimits& l) { l.addressGranularity = 2; }),
                    "2-byte elements"},
        RefusalCase{"event_without_daq",
                    {Signal("x", 0, T::kU8, 1)},
                    With(SimLikeLimits(), [](DaqLimits& l) { l.events[1].properties = 0x08; }),
                    "takes no DAQ list"},
        RefusalCase{"bad_timestamp_size",
                    {Signal("x", 0, T::kU8)},
                    With(SimLikeLimits(), [](DaqLimits& l) { l.resolution.timestampMode = 0x33; }),
                    "timestamp mode"},
        RefusalCase{
            "extension_per_list",
            {Signal("x", 0, T::kU8, 0, 0), Signal("y", 0, T::kU8, 0, 1)},
            With(SimLikeLimits(),
                 [](DaqLimits& l) { l.processor.daqKeyByte = protocol::kDaqKeyExtensionPerList; }),
            "one address extension"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanTest, TooManySignalsForTheSlavesPids) {
  // 7 bytes per ODT on classic CAN: 130 u32 signals need 131 ODTs, beyond
  // the 124 PIDs left when the PID's top bit shows overloads.
  DaqLimits limits = SimLikeLimits(8);
  limits.processor.properties |= protocol::kDaqOverloadMsb;
  std::vector<DaqSignal> signals;
  for (uint32_t i = 0; i < 130; ++i) signals.push_back(Signal("s", 0x20000000 + 4 * i, T::kU32));
  auto plan = PlanDaq(signals, limits);
  ASSERT_FALSE(plan);
  EXPECT_NE(plan.error().text.find("too many signals"), std::string::npos) << plan.error().text;
  signals.resize(100);
  EXPECT_TRUE(PlanDaq(signals, limits));
}

TEST(PlanTest, ExtensionPerOdtStartsAnOdtOfItsOwn) {
  DaqLimits limits = SimLikeLimits(64);
  limits.processor.daqKeyByte = protocol::kDaqKeyExtensionPerOdt;
  auto plan = PlanDaq(
      {Signal("x", 0, T::kU8, 0, 0), Signal("y", 0, T::kU8, 0, 1), Signal("z", 0, T::kU8, 0, 0)},
      limits);
  ASSERT_TRUE(plan) << plan.error().text;
  ASSERT_EQ(plan->lists[0].odts.size(), 2u);
  EXPECT_EQ(plan->lists[0].odts[0].entries.size(), 2u);
  EXPECT_EQ(plan->lists[0].odts[1].entries[0].extension, 1);
}

TEST(PlanTest, PrescalerNeedsTheSlavesSupport) {
  DaqLimits limits = SimLikeLimits();
  limits.processor.properties &= static_cast<uint8_t>(~protocol::kDaqPrescalerSupported);
  EXPECT_FALSE(PlanDaq({Signal("x", 0, T::kU8)}, limits, {{0, DaqEventSettings{2, 0}}}));
  EXPECT_TRUE(PlanDaq({Signal("x", 0, T::kU8)}, limits, {{0, DaqEventSettings{1, 0}}}));
}

TEST(PlanTest, WithoutTimestampsTheFirstOdtHasTheWholeRoom) {
  auto plan = PlanDaq({Signal("x", 0, T::kU32)}, SimLikeLimits(8), {}, false);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->timestampBytes, 0u);
  ASSERT_EQ(plan->lists[0].odts.size(), 1u);
  EXPECT_EQ(plan->lists[0].odts[0].entries[0].offset, 1u);
}

TEST(PlanTest, IdentificationFieldsTakeTheirBytes) {
  const std::pair<uint8_t, std::size_t> cases[] = {{0x00, 1}, {0x40, 2}, {0x80, 3}, {0xC0, 4}};
  for (const auto& [key, bytes] : cases) {
    DaqLimits limits = SimLikeLimits(64);
    limits.processor.daqKeyByte = key;
    auto plan = PlanDaq({Signal("x", 0, T::kU32)}, limits);
    ASSERT_TRUE(plan);
    EXPECT_EQ(IdentificationBytes(plan->identification), bytes);
    EXPECT_EQ(plan->lists[0].odts[0].entries[0].offset, bytes + 4) << int{key};
  }
}

TEST(PlanTest, TimestampUnits) {
  const std::pair<uint8_t, double> cases[] = {{0, 1e-9},    {3, 1e-6},    {6, 1e-3}, {9, 1},
                                              {0xA, 1e-12}, {0xC, 1e-10}, {0xD, 0},  {0xF, 0}};
  for (const auto& [unit, seconds] : cases)
    EXPECT_DOUBLE_EQ(TimestampUnitSeconds(unit), seconds) << int{unit};
}

}  // namespace
}  // namespace zxcp::session::test
