// quillet-cli solve: plate solving on a file, as Analyze > Plate Solve does it,
// printing the solution and, with OUT, writing the image with its new world
// coordinates as a FITS file.
//
// Hints come from the header (RA/DEC or OBJCTRA/OBJCTDEC, FOCALLEN and XPIXSZ)
// unless given as options, which win; --blind ignores the header's.  A frame that can't be solved (no stars,
// no solution within the time limit, the engine or its index files missing) ends
// with its message and status 2, nothing written; Ctrl+C ends the search with 130.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/plate_solve.h"
#include "cli/cli_commands.h"

namespace quillet {
namespace {

// Process-wide: set by the SIGINT handler, read while the engine runs.
volatile std::sig_atomic_t gSolveInterrupted = 0;

void OnSolveInterrupt(int) { gSolveInterrupted = 1; }

bool ParseDouble(const char* text, double low, double high, double* value) {
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == '\0' && *value >= low && *value <= high;
}

struct SolveOptions {
  const char* input = nullptr;
  const char* output = nullptr;
  bool hasRA = false, hasDec = false, hasLow = false, hasHigh = false;
  bool blind = false;  // the header's hints are not used
  PlateSolveHints given;
  PlateSolveSettings settings = DefaultPlateSolveSettings();
};

// The numeric options: their name, range, and where their value goes.
struct NumberOption {
  const char* name;
  double low, high;
  double* value;
  bool* given;
};

bool ParseOptions(int argc, char** argv, SolveOptions* o) {
  bool hasRadius = false, hasTimeout = false;
  const NumberOption numbers[] = {
      {"--ra", 0.0, 360.0, &o->given.rightAscension, &o->hasRA},
      {"--dec", -90.0, 90.0, &o->given.declination, &o->hasDec},
      {"--radius", 0.01, 180.0, &o->given.radius, &hasRadius},
      {"--scale-low", 0.01, 36000.0, &o->given.scaleLow, &o->hasLow},
      {"--scale-high", 0.01, 36000.0, &o->given.scaleHigh, &o->hasHigh},
      {"--timeout", 0.1, 86400.0, &o->settings.timeLimit, &hasTimeout},
  };
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument[0] != '-' || argument[1] == '\0') {
      if (!o->input)
        o->input = argument;
      else if (!o->output)
        o->output = argument;
      else
        return false;
      continue;
    }
    if (std::strcmp(argument, "--blind") == 0) {
      o->blind = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    if (std::strcmp(argument, "--index") == 0) {
      o->settings.indexFolder = argv[++i];
      continue;
    }
    const NumberOption* option = nullptr;
    for (const NumberOption& row : numbers)
      if (std::strcmp(argument, row.name) == 0) option = &row;
    if (!option || !ParseDouble(argv[++i], option->low, option->high, option->value)) return false;
    *option->given = true;
  }
  // A position needs both of its angles, a scale range both of its ends.
  if (!o->input || o->hasRA != o->hasDec || o->hasLow != o->hasHigh) return false;
  if (o->hasLow && o->given.scaleLow > o->given.scaleHigh) return false;
  if (o->given.rightAscension >= 360.0) return false;
  return true;
}

}  // namespace

int RunSolveCommand(int argc, char** argv) {
  SolveOptions options;
  if (!ParseOptions(argc, argv, &options)) return PrintCommandUsage(*FindCliCommand("solve"));
  Image* image = ReadInputImage(options.input);
  if (!image) return CLI_READ_FAILED;

  PlateSolveHints hints = options.blind ? PlateSolveHints{} : ReadPlateSolveHints(GetImageFITS(image)->header);
  if (options.hasRA) {
    hints.hasPosition = true;
    hints.rightAscension = options.given.rightAscension;
    hints.declination = options.given.declination;
  }
  if (options.given.radius > 0) hints.radius = options.given.radius;
  if (options.hasLow) {
    hints.hasScale = true;
    hints.scaleLow = options.given.scaleLow;
    hints.scaleHigh = options.given.scaleHigh;
  }

  struct sigaction action {}, previous {};
  action.sa_handler = OnSolveInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
  gSolveInterrupted = 0;
  PlateSolution solution;
  std::string message;
  const PlateSolveStatus status = SolveImage(image, hints, options.settings,
                                             [](double) { return gSolveInterrupted == 0; }, &solution, &message);
  sigaction(SIGINT, &previous, nullptr);

  int result = CLI_OK;
  if (status == PLATE_SOLVED) {
    std::printf("%s\n", message.c_str());
    if (options.output) {
      if (WritePlateSolution(&GetImageFITS(image)->header, solution))
        result = WriteDocumentOutput(image, FMT_FITS, DisplayOptions{}, options.input, options.output);
      else {
        std::fprintf(stderr, "out of memory\n");
        result = CLI_WRITE_FAILED;
      }
    }
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
    result = status == PLATE_CANCELLED ? CLI_INTERRUPTED : CLI_READ_FAILED;
  }
  DestroyImage(image);
  return result;
}

}  // namespace quillet
