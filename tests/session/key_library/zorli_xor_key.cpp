// Test fixture: a seed & key library with the standard interface that
// computes the Zorli-XOR key, loaded by the session tests at run time.
#include <cstdint>

namespace {
constexpr uint32_t kAck = 0;
constexpr uint32_t kKeyTooShort = 3;
constexpr uint8_t kAllResources = 0x1D;
}  // namespace

extern "C" uint32_t XCP_GetAvailablePrivileges(uint8_t* privileges) {
  *privileges = kAllResources;
  return kAck;
}

extern "C" uint32_t XCP_ComputeKeyFromSeed(uint8_t privilege, uint8_t seedLength, uint8_t* seed,
                                           uint8_t* keyLength, uint8_t* key) {
  static_cast<void>(privilege);
  if (*keyLength < seedLength) return kKeyTooShort;
  for (uint8_t i = 0; i < seedLength; ++i) key[i] = static_cast<uint8_t>(seed[i] ^ 0x5A ^ i);
  *keyLength = seedLength;
  return kAck;
}
