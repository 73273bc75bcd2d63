// The program's entry: the toolkit, the documents named on the command line,
// and the main loop with the application callback; `--demo DIR` runs the
// demonstration instead.
#include "app/application.h"
#include "app/document_commands.h"
#include "app/image_window_hooks.h"
#include "camera/window/demo_mode.h"
#include "toolkit/open_documents.h"
#include "toolkit/toolkit.h"

#include <cstring>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--demo") == 0) {
    quillet::PrepareDemonstrationPlatform();
    quillet::InitToolkit(nullptr);
    quillet::InstallImageWindowHooks();
    return quillet::RunDemonstration(argv[2], &quillet::ApplicationCallback);
  }
  quillet::InitToolkit(nullptr);
  quillet::InstallImageWindowHooks();
  // Paths given on the command line arrive as documents once the loop runs.
  if (argc > 1) quillet::QueueOpenDocuments(argc - 1, argv + 1);
  return quillet::RunEventLoop(&quillet::ApplicationCallback);
}
