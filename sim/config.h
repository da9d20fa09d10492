// Options of simulated ECUs: their defaults, their checks, the JSON
// configuration file and the short form "ecus=N" of ZORLI_SIM.
//
// JSON: {"ecus": [ {"ecu": 1, "bus": 0, "fd": "auto"|"off"|"on",
//   "byteOrder": "intel"|"motorola", "granularity": "byte"|"word"|"dword",
//   "checksum": "add11"|"add12"|"add14"|"add22"|"add24"|"add44"|"crc16"|
//   "crc16ccitt"|"crc32", "protected": ["calpag", "daq", "pgm"],
//   "seedLength": 4, "eraseTimeMs": 0, "maxDlc": false, "manualClock": false,
//   "overload": "none"|"pid"|"event", "persistent": true}, ... ]}
// Every key but "ecu" may be left out; unknown keys are refused.
#pragma once

#include <string>
#include <vector>

#include "ZorliSimECU.h"

namespace zsim {

ZorliSimOptions DefaultOptions(uint32_t ecu);
// ZORLI_SIM_OK, or ZORLI_SIM_INVALID_ARGUMENT with the reason.
ZorliSimStatus CheckOptions(const ZorliSimOptions& options, std::string* error);
ZorliSimStatus ParseConfig(const std::string& json, std::vector<ZorliSimOptions>* ecus,
                           std::string* error);
ZorliSimStatus ReadConfigFile(const std::string& path, std::vector<ZorliSimOptions>* ecus,
                              std::string* error);
// "ecus=N" or the path of a configuration file.
ZorliSimStatus ParseAutoStart(const std::string& setting, std::vector<ZorliSimOptions>* ecus,
                              std::string* error);

}  // namespace zsim
