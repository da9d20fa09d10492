// Seed inputs: call sequences that reach the deeper states at once (a
// connected slave, CAN FD packets of 64 bytes, programming, DAQ packets,
// CAN library failures, every slot taken), for the mutations to start from.
#pragma once

namespace zxcp::fuzz {

// Writes each seed to a file in `dir` (created if need be), and their
// paths, comma-separated, to `dir`/seeds.list for libFuzzer's
// -seed_inputs=@FILE. False if a file could not be written.
bool WriteSeeds(const char* dir);

}  // namespace zxcp::fuzz
