// Files written on a thread of their own while the caller decodes the next ones: an
// extraction of many small files then costs about the longer of its two halves, the
// decoding and the file system's work, instead of their sum. Each file keeps every rule of
// the safe output (checked target, exclusive temporary file, rename once complete, clean-up
// on a signal); its result comes back in the order the files were begun.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/safe_output.h"

// What became of one file.
struct WrittenFile {
    OutputStart start = OUTPUT_READY;  // the check and create of SafeOutput
    OutputProblem problem;             // why it did not start, or why it failed
    bool committed = false;            // in place under its name
};

class FileWriter {
public:
    explicit FileWriter(const OutputRules& rules);
    ~FileWriter();  // writes what is queued, then ends the thread
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // A new file `name` in the folder `dirFd` (which must stay open until its result is
    // taken), with its DOS date and time and the size it will have.
    void Begin(int dirFd, const std::string& name, uint16_t date, uint16_t time, uint64_t size);
    // The file's next bytes, copied; waits while too much is on its way.
    void Data(const void* data, size_t size);
    // The file's end: put in place when `keep`, else its temporary file removed.
    void End(bool keep);
    // The result of the oldest file begun and not yet taken, once it is there (waiting
    // for it when `wait`); false when there is none to take.
    bool Take(WrittenFile* result, bool wait);

private:
    enum Kind { BEGIN, DATA, END };
    struct Message {
        Kind kind;
        int dirFd;
        std::string name;
        uint16_t date, time;
        bool keep;
        std::vector<uint8_t> bytes;
    };
    void Put(Message message);
    void Hand();
    void Run();
    void Carry(Message& message);
    static size_t Weight(const Message& m);

    OutputRules rules_;
    std::mutex mutex_;
    std::condition_variable work_, room_;  // for the writer, for the caller
    std::deque<Message> queue_;
    std::deque<WrittenFile> done_;
    size_t queuedBytes_ = 0;
    bool closing_ = false;
    // The caller's own: messages not yet handed over, files whose results it has not taken.
    std::deque<Message> batch_;
    size_t batchBytes_ = 0;
    size_t outstanding_ = 0;
    // The writer's own: the file it is writing.
    SafeOutput out_;
    WrittenFile current_;
    uint16_t date_ = 0, time_ = 0;
    std::thread thread_;
};
