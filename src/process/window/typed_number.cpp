// Typed numbers; see typed_number.h.
#include "process/window/typed_number.h"

#include <cstdio>

#include "toolkit/dialogs.h"

namespace quillet {

bool ReadTypedNumber(const char* text, double* value) {
  double read = 0.0;
  if (!text || std::sscanf(text, "%lf", &read) != 1) return false;
  *value = read;
  return true;
}

double TypedNumberOr(const char* text, double otherwise) {
  double value = otherwise;
  ReadTypedNumber(text, &value);
  return value;
}

void RefuseTypedText(const char* text) {
  char message[400];
  std::snprintf(message, sizeof message, "\"%.255s\" is not a number.  The image was not changed.", text ? text : "");
  ShowAlert(ALERT_INFORMATION, ALERT_OK, message);
}

}  // namespace quillet
