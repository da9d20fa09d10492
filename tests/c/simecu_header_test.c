/* C89 programs against the simulator's and the seed & key library's public
 * headers: they compile with -std=c89 -pedantic, link, and make one call. */
#include <stdio.h>

#include "ZorliSeedKey.h"
#include "ZorliSimECU.h"

int main(void) {
  ZorliSimOptions options;
  uint8_t privileges = 0;
  char text[64];
  if (ZorliSim_DefaultOptions(3, &options) != ZORLI_SIM_OK || options.ecu != 3 ||
      options.protectedResources != ZORLI_SIM_RESOURCE_PGM) {
    puts("ZorliSim_DefaultOptions failed");
    return 1;
  }
  if (ZorliSim_DefaultOptions(8, &options) != ZORLI_SIM_INVALID_ARGUMENT ||
      ZorliSim_GetLastError(text, sizeof text) != ZORLI_SIM_INVALID_ARGUMENT) {
    puts("ECU 8 was not refused");
    return 1;
  }
  if (XCP_GetAvailablePrivileges(&privileges) != XcpSkExtFncAck || privileges != 0x15) {
    puts("XCP_GetAvailablePrivileges failed");
    return 1;
  }
  puts(text);
  return 0;
}
