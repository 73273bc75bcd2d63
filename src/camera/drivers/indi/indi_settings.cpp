// INDI server and device choices (see indi_settings.h).
#include "camera/drivers/indi/indi_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace quillet {

namespace {

// Process-wide: the one set of INDI choices the program uses.
IndiSettings gIndiSettings;

// Only digits are accepted, at most five of them, so atoi can't overflow. "0" and "65536" fail the
// range check, and `*port` is untouched on any failure.
bool ParsePort(const std::string& text, int* port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int value = std::atoi(text.c_str());
  if (value < 1 || value > 65535) return false;
  *port = value;
  return true;
}

// A value the one-line-per-key file can hold.
bool Storable(const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; }

// This creates each parent folder in turn and never the last component. Starting the search at 1
// avoids an empty path for a leading slash. For "/h/u/q/indi.conf" it makes /h, /h/u and /h/u/q,
// with new folders private (0700) and existing ones accepted.
bool MakeFolderOf(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

const IndiSettings& GetIndiSettings() { return gIndiSettings; }
void SetIndiSettings(const IndiSettings& settings) { gIndiSettings = settings; }

// rfind splits at the last colon. "host:" gives an empty port text, which ParsePort rejects, and
// "host:x" fails the same way; `settings` stays unchanged on every failure.
bool ParseIndiServer(const char* text, IndiSettings* settings) {
  const std::string server = text ? text : "";
  const std::size_t colon = server.rfind(':');
  std::string host = colon == std::string::npos ? server : server.substr(0, colon);
  int port = kDefaultIndiPort;
  if (colon != std::string::npos && !ParsePort(server.substr(colon + 1), &port)) return false;
  if (host.empty() || !Storable(host)) return false;
  settings->host = host;
  settings->port = port;
  return true;
}

std::string IndiSettingsPath() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/quillet/indi.conf";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/quillet/indi.conf";
  return {};
}

// The keys are the text before the first '=', so a value may itself hold '='. A bad port keeps the
// previous one and an empty host is ignored, while empty ccd and wheel names are taken as given.
bool LoadIndiSettings(const std::string& path) {
  std::ifstream file(path);
  if (!file) return false;
  IndiSettings settings = gIndiSettings;
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "host" && !value.empty())
      settings.host = value;
    else if (key == "port")
      ParsePort(value, &settings.port);
    else if (key == "ccd")
      settings.ccdDevice = value;
    else if (key == "wheel")
      settings.wheelDevice = value;
  }
  gIndiSettings = settings;
  return true;
}

bool SaveIndiSettings(const std::string& path) {
  const IndiSettings& settings = gIndiSettings;
  if (path.empty() || !Storable(settings.host) || !Storable(settings.ccdDevice) || !Storable(settings.wheelDevice))
    return false;
  if (!MakeFolderOf(path)) return false;
  std::ofstream file(path, std::ios::trunc);
  file << "host=" << settings.host << "\nport=" << settings.port << "\nccd=" << settings.ccdDevice
       << "\nwheel=" << settings.wheelDevice << "\n";
  // The flush result reports whether the open and the writes succeeded.
  return static_cast<bool>(file.flush());
}

}  // namespace quillet
