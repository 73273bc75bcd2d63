// libtiff over the program's own file streams.
//
// Every TIFF handle of the program is opened on a stream that the caller opened and
// will close: the client procedures move bytes through the stream and never close
// it, so closing the TIFF handle leaves the stream to its owner.  libtiff's own
// diagnostics are silenced once at start-up, because the program reports failures
// only through its own messages.
#pragma once

#include <cstdio>

typedef struct tiff TIFF;

namespace quillet {

// Opens libtiff on `stream` with library mode "r" or "w"; `name` only appears in the
// library's diagnostics.  nullptr when libtiff refuses (not a TIFF file, no memory).
TIFF* OpenTIFFStream(std::FILE* stream, const char* name, const char* mode);

// Replaces libtiff's warning and error handlers by none, for the whole run.
void SilenceTIFFDiagnostics();

}  // namespace quillet
