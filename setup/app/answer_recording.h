// SETUP.EXE /r=FILE: an interactive installation that writes its answers, when it ends, as
// an answer file that SETUP.EXE /s= takes unchanged (setup/core/plan/answers.h writes the text).
// The answers are noted in Globals as the person gives them; the file is written once, at
// the run's real end: over a restart of Windows in the middle, the path and the answers so
// far wait in the state file and the temporary directory, and the resumed run goes on.
#pragma once

// Takes /r= from the command line of a run without /s= (made absolute in the first start's
// working directory), or for a resumed run the one saved over the restart with its answers
// so far. Nothing is recorded without one.
void StartRecording(const char* commandLine);
// Notes the answers a step has given, from what the run holds (ANSWER_GIVEN_ bits): the
// language, the agreement, the destination and selection, the personalization.
void RecordAnswers(unsigned given);
// The restart question's answer (the replace question notes its own, in setup/install).
void RecordRestartAnswer(int accepted);
// Before a restart of Windows that the installation resumes after: the path and the answers
// so far wait for the resumed run.
void KeepRecordingOverRestart();
// The file written safely (a temporary file beside it, then renamed over it): complete when
// the installation succeeded, else the cancelled form that SETUP.EXE /s= refuses as it is.
// A file that cannot be written is said in a message box.
void FinishRecording(int succeeded);
