// mvarc a: creates a Morvath archive from files and directories, streaming the input
// through the encoder into temporary volumes that replace the set only when complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decompressor/encoder/mvenc.h"
#include "safe_output.h"

struct CreateOptions {
    std::string archive;  // the first volume's host path
    std::vector<std::string> inputs;
    unsigned windowBits = 21;
    bool best = false;  // the densest (and slowest) choice of symbols
    uint64_t volumeSize = 0;  // 0: one volume
    std::string comment;      // UTF-8, stored with every member
    bool skipUnstorable = false;
    bool removeOldVolumes = false;
    OverwritePolicy policy = OVERWRITE_REPLACE;  // OVERWRITE_ALWAYS: a read-only archive too
};

// What a run stored, for --json: the members once the archive is in place, and the files
// skipped for names that cannot be stored at any time.
struct CreateReport {
    struct File {
        std::string path;    // the host file read
        MvHeaderEntry entry;  // the stored name, or a skipped file's name as on the host
        std::string why;      // why it was skipped
    };
    std::vector<File> stored, skipped;
    uint64_t bytes = 0;  // the archive's size, all volumes
};

// Exit code: 0 success, 1 usage or refusal before anything was written, 2 data or I/O error.
int CreateArchive(const CreateOptions& options, CreateReport* report);
