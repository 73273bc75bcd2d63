// Unattended mode (see unattended.h): the test harness with nothing queued
// answers every question by cancelling and counts it, which is exactly what a
// run with nobody at the screen needs.
#include "toolkit/unattended.h"

#include "toolkit/test_harness.h"

namespace quillet {

void SetUnattended(bool on) { EnableTestHarness(on); }
int CountUnansweredQuestions() { return CountUnscriptedQuestions(); }
const char* LastQuestionText() { return LastAlertText(); }
// Forgetting keeps the mode: ClearScripts leaves the harness enabled as it was.
void ForgetUnansweredQuestions() { ClearScripts(); }

}  // namespace quillet
