// What the runs on an installation's record (SETUP.EXE /u=, /repair=, /verify=) share: the
// voice in which they speak to a person (the language library taken out of the installer's
// own payload, message boxes under one caption, the installer's progress dialog) and their
// log of JSON lines.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "setup/app/win32_machine_state.h"

constexpr char RECORD_RUN_LOG_NAME[] = "UNINSTAL.LOG";  // the runs' log by default

// The temporary directory with its backslash; "" when Windows names none.
std::string TemporaryDirectory();

// The full path of a record named on the command line (relative, with forward slashes or
// dots), as the record itself names it; as given when it has none.
std::string FullRecordPath(const char* recordPath);

// A run on a record speaks as the installer does: in the language library, which it takes
// out of the installer's own payload into a folder of its own in the temporary directory
// (in the language of the installation when the record says it) and removes again at its
// end. The uninstall loads it only for a person at the screen; the repair always, since the
// installer's plan it repairs from needs the library's strings.
class RecordVoice {
public:
    explicit RecordVoice(UINT caption) : caption_(caption) {}
    ~RecordVoice();
    RecordVoice(const RecordVoice&) = delete;
    RecordVoice& operator=(const RecordVoice&) = delete;

    bool Load(int recordedLanguage);
    // String `number` of the library, its places filled with parts; "" before Load.
    std::string Text(UINT number, const std::vector<std::string>& parts = {}) const;
    // A message box under the run's caption, over the progress dialog while it is up.
    int Box(const std::string& text, UINT style) const;
    // The installer's progress dialog, its title (a string of the library) saying what runs;
    // the run cannot be cancelled half-way (running it again would finish it, but a person
    // who pressed Cancel expects nothing more to change), so Cancel is disabled.
    void OpenProgress(UINT title, size_t total);
    // done of the total carried out; the status line says status ("" keeps it).
    void Progress(size_t done, const std::string& status = "");

private:
    UINT caption_;
    std::string folder_;
    HMODULE library_ = nullptr;
    bool progress_ = false;
};

// The run's log: one JSON object a line, appended, each on disk as it is written; "" for
// UNINSTAL.LOG in the temporary directory.
class RecordRunLog {
public:
    explicit RecordRunLog(const char* path);
    void Line(const std::string& json) { sink_.Append(json + "\n"); }
    // The outcome logged, and shown (when not "") to the person who asked for the run, as
    // information for exit code 0 and as an error otherwise.
    int Outcome(int exitCode, const std::string& what, const RecordVoice* voice = nullptr,
                const std::string& shown = "");

private:
    Win32RecordSink sink_;
};

// What a run on a record found before it starts, for the refusals all such runs share.
struct RecordRunStart {
    const char* refusal;     // the command line's refusal, or nullptr
    UINT usage;              // the library's text shown for that refusal
    bool viewerRunning;
    bool windowsKnown;
    bool read;               // the record's text was read
    bool parsed;             // and is a record
    const std::string* why;  // why it is no record
    const char* recordPath;
};

// The first of the shared refusals that applies (the command line, the viewer running, the
// Windows directory unknown, the record unreadable or no record), logged and shown: exit
// code `refused`; -1 when none applies.
int RefuseRecordRun(RecordRunLog* log, const RecordVoice& voice, const RecordVoice* speaks,
                    int refused, const RecordRunStart& start);
