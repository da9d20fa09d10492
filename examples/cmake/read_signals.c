/*
 * read_signals: starts simulated ECU 1 through the simulator's C interface,
 * connects to it with the library and reads two of its measurement signals:
 * the counter (u32, +1 every ms) and the ramp (u16, 0 to 999).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZorliSimECU.h"
#include "ZorliXCP.h"

enum { kEcu = 1, kCommandId = 0x7E0, kResponseId = 0x7E1, kBroadcastId = 0x100 };

typedef struct {
  const char* name;
  uint32_t address;
  uint8_t size;
} Signal;

static const Signal kSignals[] = {{"counter", 0x20000000u, 4}, {"ramp", 0x20000008u, 2}};

/* A signal of the Intel ECU: its bytes after the PID, least significant first. */
static ResultCode ReadSignal(uint32_t slave, const Signal* signal, unsigned long* value) {
  uint8_t response[8];
  int byte;
  const ResultCode result =
      XCP_ShortUpload(slave, signal->size, 0, signal->address, response, sizeof response);
  *value = 0;
  for (byte = signal->size; result == XCP_ACK && byte > 0; --byte) {
    *value = *value << 8 | response[byte];
  }
  return result;
}

static int Report(ResultCode result) {
  char text[XCP_ERROR_TEXT_SIZE];
  if (result == XCP_ACK) return EXIT_SUCCESS;
  if (XCP_GetErrorText(result, text) != XCP_ACK) strcpy(text, "unknown result");
  fprintf(stderr, "read_signals: %s (0x%lx)\n", text, (unsigned long)result);
  return EXIT_FAILURE;
}

int main(void) {
  ZorliSimOptions options;
  uint32_t ecu = 0;
  CanSlaveAddressing addressing;
  SlaveTimingConfig timing = {300, 300, 300, 300, 300, 300, 300, 0};
  uint16_t channel = 0;
  uint32_t slave = 0;
  uint8_t response[8];
  size_t index;
  ResultCode result;

  if (ZorliSim_DefaultOptions(kEcu, &options) != ZORLI_SIM_OK ||
      ZorliSim_Start(&options, &ecu) != ZORLI_SIM_OK) {
    fprintf(stderr, "read_signals: the simulated ECU did not start\n");
    return EXIT_FAILURE;
  }
  memset(&addressing, 0, sizeof addressing);
  addressing.broadcastId = kBroadcastId;
  addressing.commandId = kCommandId;
  addressing.responseId = kResponseId;
  result = XCP_InitializeCanChannel(&channel, 0, 0, 0, 0, 0);
  if (result == XCP_ACK) result = XCP_AddSlaveOnCAN(channel, addressing, timing, &slave);
  if (result == XCP_ACK) result = XCP_Connect(slave, 0, response, sizeof response);
  for (index = 0; index < sizeof kSignals / sizeof kSignals[0] && result == XCP_ACK; ++index) {
    unsigned long value;
    result = ReadSignal(slave, &kSignals[index], &value);
    if (result == XCP_ACK) printf("%s %lu\n", kSignals[index].name, value);
  }
  if (channel != 0) XCP_UninitializeChannel(channel);
  ZorliSim_Stop(ecu);
  return Report(result);
}
