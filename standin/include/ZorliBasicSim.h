// Control interface of the stand-in CAN interface library (libZorliBasic.so,
// ZorliBasic.dll). The stand-in is a virtual CAN bus: the nine functions of
// transport/can_library.h behave as a CAN library does, and the functions
// below, exported by name, let tests and simulators attach in-process nodes,
// inspect what was written and script failures.
//
// Thread safety: every function, the nine CAN functions included, may be
// called from any thread at any time.
#pragma once

#include <cstdint>

#include "transport/can_library.h"

extern "C" {

// Ordinals of the nine CAN functions; they name a function in the scripting
// and the call log below.
enum ZbSimFunction : uint32_t {
  kZbInitialize = 1,
  kZbUninitialize = 2,
  kZbRead = 5,
  kZbWrite = 6,
  kZbGetValue = 8,
  kZbGetErrorText = 10,
  kZbInitializeFD = 11,
  kZbReadFD = 12,
  kZbWriteFD = 13,
};

// Matches every channel in ZbSim_FailNext.
constexpr uint32_t kZbAnyChannel = 0xFFFFFFFFu;
// A count for ZbSim_FailNext that never runs out.
constexpr uint32_t kZbForever = 0xFFFFFFFFu;

// Called for every frame that appears on the node's bus: written by a channel
// through CanLibWrite/CanLibWriteFD, or sent by another node. Classic frames
// arrive as FD records without the FD bit and with lengthCode holding the
// byte count (0 to 8).
// Thread: the thread that wrote or sent the frame, synchronously, with no
// lock of the stand-in held; the node may call ZbSim_NodeSend from here.
typedef void(ZORLI_CANLIB_CALL* ZbSimNodeCallback)(void* user, const CanFdFrame* frame);

// One entry of the call log: a call of one of the nine CAN functions.
struct ZbSimCall {
  uint32_t function;  // ZbSimFunction
  uint32_t channel;
  uint32_t status;    // what the call returned
  uint32_t args[4];   // initialisation values, parameter number, status, ...
  CanFdFrame frame;   // the frame written or read (FD form), if any
};

// Closes every channel, empties every queue, detaches every node, clears
// scripts and the call log, makes every channel available on bus 0 again.
void ZORLI_CANLIB_CALL ZbSim_Reset(void);

// The value that CanLibGetValue reports for parameter 13 (bit 0: the
// channel may be opened). Default 1 for every channel below 0x1000.
void ZORLI_CANLIB_CALL ZbSim_SetChannelAvailability(uint32_t channel, uint32_t value);

// Puts a channel on a virtual bus (default bus 0). Frames reach the other
// open channels and the nodes of the same bus only.
void ZORLI_CANLIB_CALL ZbSim_SetChannelBus(uint32_t channel, uint32_t bus);

// Attaches a simulated node to a bus; returns its id (never 0).
uint32_t ZORLI_CANLIB_CALL ZbSim_AttachNode(uint32_t bus, ZbSimNodeCallback callback,
                                            void* user);
// After it returns, the node's callback is never called again.
void ZORLI_CANLIB_CALL ZbSim_DetachNode(uint32_t node);
// Sends a frame from a node: every open channel of its bus receives it (a
// classic-opened channel receives classic frames only), and so do the other
// nodes. Returns 0, or a status if the frame is malformed.
uint32_t ZORLI_CANLIB_CALL ZbSim_NodeSend(uint32_t node, const CanFdFrame* frame);
// Puts a frame straight into one open channel's receive queue.
uint32_t ZORLI_CANLIB_CALL ZbSim_Deliver(uint32_t channel, const CanFdFrame* frame);
// Number of frames waiting in a channel's receive queue.
uint32_t ZORLI_CANLIB_CALL ZbSim_PendingFrames(uint32_t channel);

// The next `count` calls of `function` on `channel` (or kZbAnyChannel)
// return `status` and have no other effect. kZbForever never runs out;
// a count of 0 removes the script for that function and channel.
void ZORLI_CANLIB_CALL ZbSim_FailNext(uint32_t function, uint32_t channel, uint32_t status,
                                      uint32_t count);

// Call log of the nine CAN functions, oldest first. Logging is on after
// ZbSim_Reset; benchmarks switch it off.
void ZORLI_CANLIB_CALL ZbSim_EnableLog(uint32_t enabled);
uint32_t ZORLI_CANLIB_CALL ZbSim_CallCount(void);
// Returns 0 and fills `call` if `index` is below ZbSim_CallCount().
uint32_t ZORLI_CANLIB_CALL ZbSim_GetCall(uint32_t index, ZbSimCall* call);
void ZORLI_CANLIB_CALL ZbSim_ClearLog(void);

}  // extern "C"
