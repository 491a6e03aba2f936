#include "setup/app/answer_recording.h"

#include "port/file_port.h"
#include "port/temp_file.h"
#include "setup/app/relaunch_args.h"
#include "setup/core/plan/answers.h"
#include "setup/core/resources/resource.h"
#include "setup/shell/messages.h"
#include "setup/shell/reboot_state.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"

#include <cstdio>
#include <cstring>
#include <string>

// The answers so far of a run that a restart interrupts, in its temporary directory.
static const char kSoFarName[] = "RECORDED.INI";

static bool Recording() { return Globals.RecordFilePath[0] != '\0'; }

// The answers of a file this run wrote itself (the answers so far); 0 when it cannot be read.
static int ReadAnswersSoFar(const char* path)
{
    PortHandle h = PortOpenRead(path);
    if (h == PORT_NO_HANDLE)
        return 0;
    std::string text(ANSWER_FILE_LIMIT + 1, '\0');
    int32_t got = PortRead(h, &text[0], (uint32_t)text.size());
    PortClose(h);
    if (got < 0 || got > (int32_t)ANSWER_FILE_LIMIT)
        return 0;
    char reason[ANSWER_REASON_SIZE];
    return ReadAnswers(text.data(), (size_t)got, 0, &Globals.RecordedAnswers, reason,
                       sizeof reason);
}

void StartRecording(const char* commandLine)
{
    char path[sizeof Globals.RecordFilePath];
    if (Globals.Unattended)
        return;
    if (RecordFileArgument(commandLine, path, sizeof path)) {
        DWORD n =
            GetFullPathNameA(path, sizeof Globals.RecordFilePath, Globals.RecordFilePath, nullptr);
        if (n == 0 || n >= sizeof Globals.RecordFilePath)
            lstrcpynA(Globals.RecordFilePath, path, sizeof Globals.RecordFilePath);
        return;
    }
    char soFar[sizeof Globals.RecordFilePath];
    unsigned given = 0;
    if (Globals.RebootState == REBOOT_RESUME &&
        SavedRecording(Globals.RecordFilePath, soFar, sizeof soFar, &given)) {
        // Answers that cannot be read back leave the resumed run's own to be written.
        Globals.RecordedGiven = ReadAnswersSoFar(soFar) ? given : 0;
        PortDeleteFile(soFar);
    }
}

void RecordAnswers(unsigned given)
{
    if (!Recording())
        return;
    Answers& a = Globals.RecordedAnswers;
    // A resumed run learns its language only with its saved choices: the answers so far have it.
    if (Globals.LanguageNumber < 1)
        given &= ~ANSWER_GIVEN_LANGUAGE;
    Globals.RecordedGiven |= given;
    if (given & ANSWER_GIVEN_LANGUAGE)
        a.language = Globals.LanguageNumber;
    if (given & ANSWER_GIVEN_AGREEMENT)
        a.acceptAgreement = 1;
    if (given & ANSWER_GIVEN_DESTINATION) {
        lstrcpynA(a.destination, Globals.DestinationDirectory, sizeof a.destination);
        size_t n = strlen(a.destination);
        if (n > 3 && a.destination[n - 1] == '\\')
            a.destination[n - 1] = '\0';  // the file gives it as the dialog shows it
        a.componentsGiven = 1;
        a.components = Globals.ComponentSelection;
    }
    if (given & ANSWER_GIVEN_PERSONALIZATION) {
        const PersonalizationFields& p = Globals.PersonalizationRecord;
        lstrcpynA(a.name, p.UserName, sizeof a.name);
        // The dialog keeps an empty organisation as one blank, as the answer file's reader
        // makes an empty one.
        lstrcpynA(a.organisation, strcmp(p.Organisation, " ") ? p.Organisation : "",
                  sizeof a.organisation);
    }
}

void RecordRestartAnswer(int accepted)
{
    if (!Recording())
        return;
    Globals.RecordedAnswers.restart = accepted;
    Globals.RecordedGiven |= ANSWER_GIVEN_RESTART;
}

// Writes text as the file at path: a temporary file beside it, renamed over it once whole.
static int WriteSafely(const char* path, const std::string& text)
{
    char temp[MAX_PATH];
    PortHandle h = CreateTempBeside(path, temp, sizeof temp);
    if (h == PORT_NO_HANDLE)
        return 0;
    int written = PortWrite(h, text.data(), (uint32_t)text.size()) == (int32_t)text.size();
    if (PortClose(h) && written &&
        MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 1;
    PortDeleteFile(temp);
    return 0;
}

// Whether the installation went as far as its file work: its replace answers are known.
static unsigned GivenAtTheEnd()
{
    return Globals.RecordedGiven | (Globals.InstallChangedSystem ? ANSWER_GIVEN_REPLACE : 0u);
}

void KeepRecordingOverRestart()
{
    if (!Recording())
        return;
    char soFar[MAX_PATH];
    snprintf(soFar, sizeof soFar, "%s%s", Globals.SetupDirectory, kSoFarName);
    unsigned given = GivenAtTheEnd();
    if (WriteSafely(soFar, WriteAnswers(Globals.RecordedAnswers, given, ANSWER_FORM_RECORDED))) {
        SaveRecordingForResume(Globals.RecordFilePath, soFar, given);
        Globals.RecordingResumes = 1;
    } else
        FinishRecording(1);  // the answers are whole up to here: better now than never
}

void FinishRecording(int succeeded)
{
    if (!Recording())
        return;
    // A restart this run made without a question (the type manager's, in the middle of the
    // file work) was allowed: SETUP.EXE /s= of the file makes it too.
    if (Globals.RestartRequested)
        RecordRestartAnswer(1);
    const std::string text = WriteAnswers(Globals.RecordedAnswers, GivenAtTheEnd(),
                                          succeeded ? ANSWER_FORM_RECORDED : ANSWER_FORM_CANCELLED);
    if (WriteSafely(Globals.RecordFilePath, text))
        return;
    if (Globals.LanguageLibrary) {
        ShowFormattedMessage(IDS_ANSWERS_NOT_WRITTEN, Globals.RecordFilePath);
        return;
    }
    char fixed[64];
    LoadStringA(Globals.SetupInstance, IDS_FIXED_ANSWERS_NOT_WRITTEN, fixed, sizeof fixed);
    SetupMessageBox(nullptr, IDS_FIXED_ANSWERS_NOT_WRITTEN, fixed, nullptr,
                    MB_SYSTEMMODAL | MB_ICONSTOP);
}
