// Running the program with nobody at the screen (the demonstration run).
//
// While unattended, no modal question waits for a person: every alert, dialog,
// text prompt, file or print dialog is answered at once as a user cancelling it
// would (Cancel where offered, otherwise OK) and counted, so that the caller
// can notice on its next turn that the program asked something nobody expected
// and stop.  This shares its machinery with the test harness (test_harness.h):
// an answer a test queued is taken first, and only questions without one count
// here.
#pragma once

namespace quillet {

void SetUnattended(bool on);
// Questions answered by cancelling since unattended mode began or since the
// last ForgetUnansweredQuestions.
int CountUnansweredQuestions();
// The text of the last alert asked while unattended ("" when none was).
const char* LastQuestionText();
void ForgetUnansweredQuestions();

}  // namespace quillet
