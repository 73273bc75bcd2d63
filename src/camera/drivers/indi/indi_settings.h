// Which INDI server and devices the INDI camera type talks to, remembered
// between runs in the user's configuration folder.
//
// Invariants:
// - The port is 1..65535; names are kept whole or not at all (a cut device name
//   would name another device).
// - An empty CCD or wheel name means "the first such device the server offers".
#pragma once

#include <string>

namespace quillet {

constexpr const char* kDefaultIndiHost = "localhost";
constexpr int kDefaultIndiPort = 7624;

struct IndiSettings {
  std::string host = kDefaultIndiHost;
  int port = kDefaultIndiPort;
  std::string ccdDevice;
  std::string wheelDevice;
};

// Process-wide: the choices in force (the defaults until loaded or set).
const IndiSettings& GetIndiSettings();
void SetIndiSettings(const IndiSettings& settings);

// Reads "HOST:PORT" (or just HOST, keeping the default port); false, with
// `settings` unchanged, when the port is not a number from 1 to 65535 or the
// host is empty.
bool ParseIndiServer(const char* text, IndiSettings* settings);

// The settings file: $XDG_CONFIG_HOME/quillet/indi.conf, or
// ~/.config/quillet/indi.conf.  Empty when neither variable is set.
std::string IndiSettingsPath();
// Loads the settings in force from `path`; lines it does not understand are
// passed over.  False when the file can't be read (the settings stay).
bool LoadIndiSettings(const std::string& path);
// Writes the settings in force, making the folder if need be.
bool SaveIndiSettings(const std::string& path);

}  // namespace quillet
