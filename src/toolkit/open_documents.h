// Documents handed to the program from outside: paths on the command line and
// files dropped on the frame reach the application callback as EVT_OPENDOC.
//
// Event parameters are 32 bits wide, too narrow for an address, so the first
// parameter is a token; GetOpenDocumentPath turns it into the path, which stays
// valid until the callback returns.  Each path is delivered exactly as given.
#pragma once

#include <cstdint>

namespace quillet {

// Sends EVT_OPENDOC for `path` at once; the callback's result.
int32_t SendOpenDocument(const char* path);
// The path an EVT_OPENDOC being handled carries, or nullptr for any other token.
const char* GetOpenDocumentPath(int32_t token);
// Delivers the paths once the main loop runs, in order, one EVT_OPENDOC each
// (command-line arguments after the program name).
void QueueOpenDocuments(int count, char* const* paths);
// Whether queued paths are still to be delivered (the program was started with
// files to open).
bool DocumentsWaiting();
// Files (local paths) dropped on the frame or its document area are delivered
// from now on.  Call after the frame exists.
void AcceptDroppedDocuments();

}  // namespace quillet
