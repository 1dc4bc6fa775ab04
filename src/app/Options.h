#pragma once
// The program's command line. Parsing never exits: it returns an error line for main to print.
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Screenshot {
  long long frame = 0;
  std::string file;
};

struct Options {
  bool headless = false;
  int width = 540, height = 960;
  std::string assetDir;  ///< "" = the packaged assets
  std::string dataDir;   ///< "" = the platform's per-user folder
  std::string language;  ///< "" = the system's
  int scene = 0;
  std::optional<int> animal;
  std::optional<long long> frames;
  std::optional<float> fixedDt;
  std::string replayFile, recordFile, dumpTreeFile, audioOutFile, logFile;
  std::vector<Screenshot> screenshots;
  std::string adsMode = "fill";
  /// false skips the grown-ups' check in front of links out of the game (automated runs).
  bool parentalGate = true;
  unsigned long long seed = 0x5eed;
  bool help = false;
  bool version = false;
};

/// Returns the options, or fills `error` with one line ("--size: expected WxH, got 'x'").
/// Every option with a value takes it as the next argument or after '=' (`--size=540x960`).
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error);
const char* usageText();
/// The program's version, "0.9.0" (the build's project version).
const char* programVersion();

}  // namespace app
