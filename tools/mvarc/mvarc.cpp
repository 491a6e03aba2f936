// mvarc: list, test, extract and create Morvath archives from the command line.
// Exit codes: 0 all went well, 1 usage error, 2 data error (a member or the archive
// failed). A progress bar is drawn only when stderr is a terminal; a missing volume is
// asked for only when stdin is one too.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "archive.h"
#include "create.h"
#include "host_paths.h"
#include "mvenc.h"

namespace fs = std::filesystem;

enum { EXIT_OK = 0, EXIT_USAGE = 1, EXIT_DATA = 2 };

// The engine's callbacks carry no context: what they need lives here.
static struct {
    bool interactive = false;  // a missing volume may be asked for
    bool progress = false;     // stderr is a terminal
    bool createFailed = false; // the engine could not create the member's file
    // Progress follows the input: buffers read against the size of the volumes on disk.
    uint64_t buffersRead = 0, archiveBytes = 0;
    std::string member;
    std::chrono::steady_clock::time_point lastDraw;
    bool drawn = false;
} s_ui;

static void ClearProgress()
{
    if (s_ui.drawn) {
        std::fprintf(stderr, "\r\033[K");
        s_ui.drawn = false;
    }
}

static void DrawProgress(bool force)
{
    if (!s_ui.progress || s_ui.archiveBytes == 0)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - s_ui.lastDraw < std::chrono::milliseconds(100))
        return;
    s_ui.lastDraw = now;
    const uint64_t bufferBytes = 16384;  // the engine's input buffer
    int percent = (int)(100 * std::min(s_ui.buffersRead * bufferBytes, s_ui.archiveBytes) /
                        s_ui.archiveBytes);
    char bar[31];
    int filled = percent * 30 / 100;
    for (int i = 0; i < 30; i++)
        bar[i] = i < filled ? '#' : ' ';
    bar[30] = '\0';
    std::string name = s_ui.member.size() > 40 ? "..." + s_ui.member.substr(s_ui.member.size() - 37)
                                               : s_ui.member;
    std::fprintf(stderr, "\r\033[K%3d%% [%s] %s", percent, bar, name.c_str());
    s_ui.drawn = true;
}

static uint16_t OnError(uint16_t code, const char* const* path)
{
    if (code == ARCERR_ARCHIVE_NOT_FOUND) {
        std::string native = WindowsToNative(*path);
        ClearProgress();
        if (!s_ui.interactive) {
            std::fprintf(stderr, "mvarc: volume %s not found\n", native.c_str());
            return 0;
        }
        std::fprintf(stderr, "Volume %s not found.\nDirectory that holds it (empty to give up): ",
                     native.c_str());
        std::string dir, windows;
        if (!std::getline(std::cin, dir) || dir.empty())
            return 0;
        if (!NativeToWindows(dir, &windows)) {
            std::fprintf(stderr, "mvarc: %s: not a usable path\n", dir.c_str());
            return 0;
        }
        ArchiveSetDirectory(windows.c_str());
        return 1;
    }
    if (code == CANTOPENDST)
        s_ui.createFailed = true;
    return 0;
}

static void OnStatus(uint16_t kind, const char*)
{
    if (kind == STATUS_READING) {
        s_ui.buffersRead++;
        DrawProgress(false);
    }
}

static uint16_t OnYield(void)
{
    DrawProgress(false);
    return 1;
}

static void Fail(const std::string& what, uint16_t code)
{
    ClearProgress();
    std::fprintf(stderr, "mvarc: %s: %s\n", what.c_str(), ArchiveResultName(code));
}

static std::string DisplayName(const char* stored) { return WindowsToNative(stored); }

// Opens the archive; on failure prints the code and leaves the engine closed.
static bool OpenArchive(const std::string& native)
{
    std::string windows;
    if (!NativeToWindows(native, &windows)) {
        std::fprintf(stderr, "mvarc: %s: not a usable path\n", native.c_str());
        return false;
    }
    s_ui.buffersRead = 0;
    ArchiveOpen(windows.c_str(), OnError, OnStatus, OnYield);
    uint16_t status = ArchiveGetStatus();
    if (status != SUCCESS) {
        Fail(native, status);
        ArchiveClose();
        return false;
    }
    s_ui.archiveBytes = 0;
    std::error_code ec;
    for (unsigned v = 1;; v++) {
        uintmax_t size = fs::file_size(v == 1 ? native : MvVolumePath(native, v), ec);
        if (ec)
            break;
        s_ui.archiveBytes += size;
    }
    return true;
}

static MemberInfo Member(int i)
{
    MemberInfo m{};
    ArchiveGetMember(i, &m);
    return m;
}

static int List(const std::string& archive)
{
    if (!OpenArchive(archive))
        return EXIT_DATA;
    int n = ArchiveGetMemberCount();
    uint64_t total = 0;
    std::printf("%12s  %-10s  %-8s  %s\n", "Size", "Date", "Time", "Name");
    for (int i = 0; i < n; i++) {
        MemberInfo m = Member(i);
        std::printf("%12ld  %04d-%02d-%02d  %02d:%02d:%02d  %s", (long)m.size, 1980 + (m.date >> 9),
                    (m.date >> 5) & 15, m.date & 31, m.time >> 11, (m.time >> 5) & 63,
                    (m.time & 31) * 2, DisplayName(m.name).c_str());
        if (m.commentLength)
            std::printf("  (%s)", WindowsToText(m.comment).c_str());
        std::printf("\n");
        total += (uint64_t)std::max<int32_t>(m.size, 0);
    }
    std::printf("%12llu  %d member%s\n", (unsigned long long)total, n, n == 1 ? "" : "s");
    ArchiveClose();
    return EXIT_OK;
}

// After a failure the stream is in step only when the member was decoded to its end.
static bool StillInStep(uint16_t result) { return result == SUCCESS || result == CHECKSUM_FAILURE; }

static int Test(const std::string& archive)
{
    if (!OpenArchive(archive))
        return EXIT_DATA;
    int n = ArchiveGetMemberCount(), errors = 0, tested = 0;
    for (int i = 0; i < n; i++) {
        MemberInfo m = Member(i);
        s_ui.member = DisplayName(m.name);
        DrawProgress(true);
        uint16_t r = ArchiveTest(i);
        tested++;
        if (r != SUCCESS) {
            Fail(s_ui.member, r);
            errors++;
            if (!StillInStep(r)) {
                if (i + 1 < n)
                    std::fprintf(stderr, "mvarc: the stream is out of step; %d member(s) not tested\n",
                                 n - i - 1);
                break;
            }
        }
    }
    ClearProgress();
    ArchiveClose();
    if (errors)
        std::printf("Tested %d of %d members: %d failed\n", tested, n, errors);
    else
        std::printf("Tested %d member%s: all OK\n", n, n == 1 ? "" : "s");
    return errors ? EXIT_DATA : EXIT_OK;
}

static bool SameName(const char* stored, const std::string& wanted)
{
    std::string a = stored, b;
    if (!NativeToWindows(wanted, &b))
        return false;
    if (!a.empty() && a[0] == '\\')
        a.erase(0, 1);
    if (!b.empty() && b[0] == '\\')
        b.erase(0, 1);
    return a == b;
}

static int Extract(const std::string& archive, const std::string& dir, bool flat,
                   const std::vector<std::string>& wanted)
{
    std::string destination;
    if (!NativeToWindows(dir, &destination)) {
        std::fprintf(stderr, "mvarc: %s: not a usable path\n", dir.c_str());
        return EXIT_USAGE;
    }
    if (!OpenArchive(archive))
        return EXIT_DATA;
    int n = ArchiveGetMemberCount();
    std::vector<int> chosen;
    std::vector<bool> found(wanted.size());
    for (int i = 0; i < n; i++) {
        bool take = wanted.empty();
        for (size_t w = 0; w < wanted.size(); w++)
            if (SameName(Member(i).name, wanted[w]))
                take = found[w] = true;
        if (take)
            chosen.push_back(i);
    }
    for (size_t w = 0; w < wanted.size(); w++)
        if (!found[w]) {
            std::fprintf(stderr, "mvarc: %s: no such member\n", wanted[w].c_str());
            ArchiveClose();
            return EXIT_USAGE;
        }
    int errors = 0, written = 0;
    for (size_t c = 0; c < chosen.size(); c++) {
        int i = chosen[c];
        MemberInfo m = Member(i);
        s_ui.member = DisplayName(m.name);
        s_ui.createFailed = false;
        DrawProgress(true);
        uint16_t r = ArchiveExtract(i, destination.c_str(), !flat);
        if (s_ui.createFailed) {
            Fail(s_ui.member, CANTOPENDST);
            errors++;
        } else if (r == SUCCESS) {
            written++;
        }
        if (r == SUCCESS)
            continue;
        Fail(s_ui.member, r);
        errors++;
        if (StillInStep(r))
            continue;
        if (r == CANTWRITEIT && c + 1 < chosen.size()) {
            // Writing failed, the data did not: start over and skip to the next member.
            ArchiveClose();
            if (!OpenArchive(archive))
                return EXIT_DATA;
            continue;
        }
        if (c + 1 < chosen.size())
            std::fprintf(stderr, "mvarc: the stream is out of step; %zu member(s) not extracted\n",
                         chosen.size() - c - 1);
        break;
    }
    ClearProgress();
    ArchiveClose();
    std::printf("Extracted %d of %zu members to %s", written, chosen.size(), dir.c_str());
    if (errors)
        std::printf(", %d error%s", errors, errors == 1 ? "" : "s");
    std::printf("\n");
    return errors ? EXIT_DATA : EXIT_OK;
}

static bool ParseSize(const std::string& text, uint64_t* size)
{
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str())
        return false;
    std::string unit = end;
    if (unit == "k" || unit == "K")
        v *= 1024;
    else if (unit == "m" || unit == "M")
        v *= 1024 * 1024;
    else if (!unit.empty())
        return false;
    *size = v;
    return v >= 3 && v <= 0xFFFFFFFFull;
}

int main(int argc, char** argv)
{
    CLI::App app{"List, test, extract and create Morvath archives (.mv)."};
    app.require_subcommand(1);
    std::string archive, dir = ".", volumeText;
    std::vector<std::string> names;
    bool flat = false;

    CLI::App* list = app.add_subcommand("l", "List the members of an archive");
    list->add_option("ARCHIVE", archive, "The archive (its first volume)")->required();
    CLI::App* test = app.add_subcommand("t", "Decode every member and check its checksum");
    test->add_option("ARCHIVE", archive, "The archive (its first volume)")->required();
    CLI::App* extract = app.add_subcommand("x", "Extract members");
    extract->add_option("ARCHIVE", archive, "The archive (its first volume)")->required();
    extract->add_option("MEMBER", names, "Members to extract (all when none is named)");
    extract->add_option("-d,--directory", dir, "Destination directory (default: .)");
    extract->add_flag("--flat", flat, "Drop the members' directories");
    CreateOptions create;
    CLI::App* add = app.add_subcommand(
        "a", "Create an archive from files and directories. The set is written under temporary "
             "names beside it and replaces an older one only when complete. Data that do not "
             "compress grow by about 1 % (random bytes: 0.98 %), since the format has one coded "
             "stream and no stored form.");
    add->add_option("ARCHIVE", create.archive, "The archive to create")->required();
    add->add_option("FILE", create.inputs, "Files and directories to store")->required();
    add->add_option("-w,--window-bits", create.windowBits,
                    "Window of 2^BITS bytes, 10 to 21 (default 21)")
        ->check(CLI::Range(10, 21));
    add->add_option("-v,--volume-size", volumeText,
                    "Split into volumes of this many bytes (k, M); at most 65,535 volumes");
    add->add_option("-c,--comment", create.comment, "Comment stored with every member");
    add->add_flag("--skip-unstorable", create.skipUnstorable,
                  "Skip files whose names have characters outside Windows-1252 (default: refuse)");
    add->add_flag("--remove-old-volumes", create.removeOldVolumes,
                  "Remove later volumes of an older set of the same name (default: refuse)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? EXIT_OK : EXIT_USAGE;
    }
    s_ui.progress = isatty(2);
    s_ui.interactive = isatty(0) && isatty(2);

    if (list->parsed())
        return List(archive);
    if (test->parsed())
        return Test(archive);
    if (extract->parsed())
        return Extract(archive, dir, flat, names);
    if (!volumeText.empty() && !ParseSize(volumeText, &create.volumeSize)) {
        std::fprintf(stderr, "mvarc: volume size: a number of bytes from 3 to 4G, k or M\n");
        return EXIT_USAGE;
    }
    create.progress = s_ui.progress;
    return CreateArchive(create);
}
