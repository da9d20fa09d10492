// Test fixture: a seed & key library that lacks XCP_ComputeKeyFromSeed.
#include <cstdint>

extern "C" uint32_t XCP_GetAvailablePrivileges(uint8_t* privileges) {
  *privileges = 0x10;
  return 0;
}
