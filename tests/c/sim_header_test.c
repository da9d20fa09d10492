/* A C89 program against the stand-in's control header, included as a user
 * includes it (with the CAN binding's header through it): it compiles with
 * -std=c89 -pedantic, links against the stand-in, writes and reads one
 * frame and paces a bus. */
#include <stdio.h>
#include <string.h>

#include "ZorliBasicSim.h"

/* An 8-byte classic frame with a 29-bit identifier takes 80 + 10 * 8 bits;
 * a paced bus runs at kBitRate. */
enum { kExtendedClassicBits = 160, kBitRate = 500000 };

int main(void) {
  CanFrame frame;
  CanFrame read;
  CanFdFrame fd;
  ZbSimCall call;
  ZbSimBusLoad load;
  uint32_t nominalBits = 0;
  uint32_t dataBits = 0;
  const uint32_t channels[2] = {1, 2};
  memset(&frame, 0, sizeof frame);
  memset(&read, 0, sizeof read);
  memset(&fd, 0, sizeof fd);
  ZbSim_Reset();
  if (CanLibInitialize(channels[0], 0, 0, 0, 0) != kZbStatusOk ||
      CanLibInitialize(channels[1], 0, 0, 0, 0) != kZbStatusOk) {
    puts("channels do not open");
    return 1;
  }
  frame.id = 0x123;
  frame.messageType = kCanLibMessageExtended;
  frame.length = kCanLibClassicDataBytes;
  frame.data[0] = 0xA5;
  if (CanLibWrite(channels[0], &frame) != kCanLibOk || CanLibRead(channels[1], &read, NULL) != 0 ||
      read.id != frame.id || read.data[0] != 0xA5) {
    puts("the frame did not arrive");
    return 1;
  }
  if ((CanLibRead(channels[1], &read, NULL) & kCanLibReceiveQueueEmpty) == 0 ||
      ZbSim_GetCall(0, &call) != kZbStatusOk || call.function != kZbInitialize) {
    puts("unexpected status or call log");
    return 1;
  }
  fd.id = frame.id;
  fd.messageType = kCanLibMessageExtended;
  fd.lengthCode = kCanLibClassicDataBytes;
  if (ZbSim_FrameBits(&fd, &nominalBits, &dataBits) != kZbStatusOk ||
      nominalBits != kExtendedClassicBits || dataBits != 0 ||
      ZbSim_GetBusLoad(0, &load) != kZbStatusIllegalParameter ||
      ZbSim_SetBusBitRate(0, kBitRate, 0) != kZbStatusOk ||
      ZbSim_GetBusLoad(0, &load) != kZbStatusOk || ZbSim_SetBusBitRate(0, 0, 0) != kZbStatusOk ||
      kZbTransmitQueueCapacity == 0) {
    puts("the paced bus's functions misbehave");
    return 1;
  }
  ZbSim_FailNext(kZbWrite, kZbAnyChannel, kZbStatusBusOff, 1);
  if (CanLibWrite(channels[0], &frame) != kZbStatusBusOff) {
    puts("the script did not apply");
    return 1;
  }
  ZbSim_Reset();
  puts("stand-in control header: C89");
  return 0;
}
