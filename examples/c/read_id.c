/*
 * read_id: connects to simulated ECU 1 (or any XCP slave on its identifiers)
 * and prints the slave's identification and the library's version.
 *
 * It knows nothing of the simulator: with ZORLI_SIM=ecus=1 in the
 * environment, the stand-in CAN library starts the ECU as the channel opens.
 *
 *   read_id [CAN channel]      (default 0)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZorliXCP.h"

enum { kCommandId = 0x7E0, kResponseId = 0x7E1, kBroadcastId = 0x100 };
enum { kIdTypeAscii = 1, kIdSize = 64 };

static int Failed(const char* what, ResultCode result) {
  char text[XCP_ERROR_TEXT_SIZE];
  if (XCP_GetErrorText(result, text) != XCP_ACK) strcpy(text, "unknown result");
  fprintf(stderr, "read_id: %s: %s (0x%lx)\n", what, text, (unsigned long)result);
  return EXIT_FAILURE;
}

/* GET_ID leaves the text at the MTA; UPLOAD takes it a frame at a time. */
static ResultCode ReadIdentification(uint32_t slave, char* id) {
  uint8_t response[8];
  uint32_t length;
  uint32_t done = 0;
  ResultCode result = XCP_GetIdentification(slave, kIdTypeAscii, response, sizeof response);
  if (result != XCP_ACK) return result;
  length = (uint32_t)response[4] | (uint32_t)response[5] << 8 | (uint32_t)response[6] << 16 |
           (uint32_t)response[7] << 24;
  if (length >= kIdSize) length = kIdSize - 1;
  while (done < length) {
    const uint8_t part = (uint8_t)(length - done < 7 ? length - done : 7);
    result = XCP_Upload(slave, part, response, sizeof response);
    if (result != XCP_ACK) return result;
    memcpy(id + done, response + 1, part);
    done += part;
  }
  id[length] = '\0';
  return XCP_ACK;
}

int main(int argc, char** argv) {
  const uint8_t canChannel = (uint8_t)(argc > 1 ? atoi(argv[1]) : 0);
  CanSlaveAddressing addressing;
  SlaveTimingConfig timing = {300, 300, 300, 300, 300, 300, 300, 0};
  uint16_t channel;
  uint32_t slave;
  uint8_t response[8];
  char id[kIdSize];
  ResultCode result;
  int status = EXIT_SUCCESS;

  printf("ZorliXCP %s\n", ZORLI_XCP_VERSION_STRING);
  result = XCP_InitializeCanChannel(&channel, canChannel, 0, 0, 0, 0);
  if (result != XCP_ACK) return Failed("open the CAN channel", result);
  memset(&addressing, 0, sizeof addressing);
  addressing.broadcastId = kBroadcastId;
  addressing.commandId = kCommandId;
  addressing.responseId = kResponseId;
  result = XCP_AddSlaveOnCAN(channel, addressing, timing, &slave);
  if (result == XCP_ACK) result = XCP_Connect(slave, 0, response, sizeof response);
  if (result == XCP_ACK) result = ReadIdentification(slave, id);
  if (result == XCP_ACK) {
    printf("identification %s\n", id);
    XCP_Disconnect(slave, response, sizeof response);
  } else {
    status = Failed("ask ECU 1", result);
  }
  XCP_UninitializeChannel(channel);
  return status;
}
