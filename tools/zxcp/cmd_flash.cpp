// flash FILE [--base ADDR] [--no-verify]: the whole programming sequence.
// The file is parsed whole before the slave is connected, so that a file
// with an error leaves the ECU untouched.
#include "commands.h"
#include "exit_status.h"
#include "formats/image_file.h"
#include "numbers.h"
#include "session/protocol.h"

namespace zxcp::tool {

namespace {

struct FlashArguments {
  std::string file;
  std::string base;
  bool noVerify = false;
};

}  // namespace

Runner DefineFlash(CLI::App& command) {
  auto arguments = std::make_shared<FlashArguments>();
  command.add_option("FILE", arguments->file, "Intel HEX, S-record (S19/S28/S37) or raw binary")
      ->required();
  command.add_option("--base", arguments->base, "address of a raw binary image")
      ->check(CheckNumber);
  command.add_flag("--no-verify", arguments->noVerify, "skip the checksum comparison");
  command.callback([arguments] {
    const auto format = formats::FormatFromExtension(arguments->file);
    if (format == formats::ImageFormat::kRawBinary && arguments->base.empty()) {
      throw CLI::ValidationError("--base", "a raw binary image needs --base ADDR");
    }
  });
  return [arguments](Context& context) {
    Output& output = context.output();
    formats::ReadOptions read;
    if (!arguments->base.empty()) read.baseAddress = NumberArgument(arguments->base);
    auto image = formats::ReadImageFile(arguments->file, read);
    if (!image) return output.Fail(kExitFile, arguments->file + ": " + image.error().ToString());

    // Unlocked first: a slave may keep even its sector table under PGM.
    auto session = ConnectUnlocked(context, session::protocol::kResourcePgm);
    if (!session) return output.Fail(session.error());
    auto key = context.Key();
    if (!key) return output.Fail(key.error());
    session::FlashOptions options;
    options.verify = !arguments->noVerify;
    options.key = *key;
    options.transfer.progress = output.ProgressOf("flash");
    auto report = (*session)->Flash(*image, options);
    output.EndProgress();
    if (!report) return output.Fail(report.error());

    Json sectors = Json::array();
    for (const auto& sector : report->clearedSectors) sectors.push_back(sector.number);
    Json verified = Json::array();
    std::string verifyText = "not verified";
    for (const auto& run : report->verified) {
      verified.push_back({{"address", Hex32(run.address)},
                          {"length", run.size},
                          {"type", session::ChecksumName(run.type)},
                          {"value", Hex32(run.value)}});
      verifyText = std::string("verified by ") + session::ChecksumName(run.type);
    }
    const std::string text = "flashed " + std::to_string(report->bytes) + " bytes from " +
                             arguments->file + ": " + std::to_string(sectors.size()) +
                             " sector(s) cleared, " + verifyText + ", " +
                             (report->resetAnswered ? "reset" : "reset (no answer)");
    output.Result(text, Json{{"command", "flash"},
                             {"file", arguments->file},
                             {"bytes", report->bytes},
                             {"clearedSectors", sectors},
                             {"verified", verified},
                             {"resetAnswered", report->resetAnswered}});
    return kExitOk;
  };
}

}  // namespace zxcp::tool
