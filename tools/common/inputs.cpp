/*
 * Turns input arguments into lists of file paths. With --recursive, every regular file under the
 * folder is taken; otherwise an argument with wildcard characters goes through glob, and a plain
 * name stays as written. ExpandEach joins the folder's files with each argument's expansion.
 * LaterVolumeOf spots a later volume of a set by its numeric extension and finds the set's first
 * volume beside it by its two-byte signature. WorseExit keeps the more serious of two exit codes.
 */
#include "tools/common/inputs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glob.h>
#include <set>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "tools/common/messages.h"
#include "tools/common/regular_file.h"

void AddInputSwitches(CLI::App* command, InputSwitches* s)
{
    command->add_option("--recursive", s->recursive,
                        "Take every file under this folder, in name order, as an input");
}

bool ExpandInputs(const std::string& argument, const char* what, const InputSwitches& s,
                  std::vector<std::string>* inputs)
{
    inputs->clear();
    if (!s.recursive.empty()) {
        std::error_code ec;
        namespace fs = std::filesystem;
        // Any error on the walk ends it and is reported below. Each entry's type is checked with
        // its own error code, so an entry whose type cannot be read is only skipped.
        for (auto it = fs::recursive_directory_iterator(s.recursive, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            std::error_code kind;
            if (it->is_regular_file(kind))
                inputs->push_back(it->path().string());
        }
        if (ec) {
            ToolError(s.recursive, "cannot read the folder", Cause(ec.value()));
            return false;
        }
        // Byte order of the whole path string, so a folder's files stay together: "a/b" sorts
        // before "a0".
        std::sort(inputs->begin(), inputs->end());
        return true;
    }
    if (argument.empty()) {
        ToolError(what, "is required", "a file, a quoted wildcard pattern or --recursive DIR");
        return false;
    }
    glob_t found{};
    // Only an argument holding a wildcard character is globbed. A non-zero result from glob, such
    // as no match, leaves the list empty, and the argument is then kept as written.
    if (argument.find_first_of("*?[") != std::string::npos &&
        glob(argument.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; i++)
            inputs->push_back(found.gl_pathv[i]);  // sorted by glob
    }
    globfree(&found);
    if (inputs->empty())
        inputs->push_back(argument);  // a name as it is, or a pattern that matched nothing
    return true;
}

bool ExpandEach(const std::vector<std::string>& arguments, const char* what, const InputSwitches& s,
                std::vector<std::string>* inputs)
{
    std::vector<std::string> some;
    inputs->clear();
    // The folder's files come first. Each argument is then expanded with the switches cleared, so
    // the folder is not walked again for every argument.
    if (!s.recursive.empty() && !ExpandInputs("", what, s, inputs))
        return false;
    for (const std::string& argument : arguments) {
        if (!ExpandInputs(argument, what, InputSwitches{}, &some))
            return false;
        inputs->insert(inputs->end(), some.begin(), some.end());
    }
    // Nothing collected and no --recursive: the empty call reports that an input is required and
    // returns false.
    return !inputs->empty() || ExpandInputs("", what, s, inputs);  // says what is missing
}

namespace {

constexpr char ARCHIVE_SIGNATURE[] = "ZT";  // the first bytes of a set's first volume
constexpr size_t VOLUME_DIGITS = 3;         // a later volume's extension: .002, .003, ...

// False when the file cannot be opened, holds fewer than two bytes, or starts with other bytes.
bool StartsAsArchive(const std::string& path)
{
    char head[2] = {};
    int fd = OpenRegularFile(path, REGULAR_FOLLOW_LINK);
    bool archive = fd >= 0 && read(fd, head, 2) == 2 && head[0] == ARCHIVE_SIGNATURE[0] &&
                   head[1] == ARCHIVE_SIGNATURE[1];
    if (fd >= 0)
        close(fd);
    return archive;
}

// The number of a later volume's name (docs.002: 2), or 0.
unsigned VolumeNumber(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    // The extension includes its dot and needs at least three digits after it. ".002" gives 2 and
    // ".0012" gives 12. ".1" is too short, and ".001" is below 2, so both give 0.
    if (ext.size() < 1 + VOLUME_DIGITS ||
        ext.find_first_not_of("0123456789", 1) != std::string::npos)
        return 0;
    unsigned long n = std::strtoul(ext.c_str() + 1, nullptr, 10);
    return n >= 2 ? (unsigned)n : 0;
}

}  // namespace

std::string LaterVolumeOf(const std::string& path, unsigned* number)
{
    namespace fs = std::filesystem;
    fs::path later(path);
    // Gives "" when the name is not a later volume's, or when the file itself starts with the
    // signature, as a first volume would.
    if ((*number = VolumeNumber(later)) == 0 || StartsAsArchive(path))
        return "";
    std::error_code ec;
    fs::path folder = later.parent_path().empty() ? fs::path(".") : later.parent_path();
    std::set<std::string> found;  // in name order
    // A candidate shares the stem ("docs" for docs.002), has no later-volume number, and starts
    // with the signature. It is joined to the caller's own folder prefix so the result reads like
    // the input. A folder error ends the scan, which leaves the set empty.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->path().stem() == later.stem() && !VolumeNumber(it->path()) &&
            StartsAsArchive(it->path().string()))
            found.insert((later.parent_path() / it->path().filename()).string());
    return found.empty() ? "" : *found.begin();
}

int WorseExit(int a, int b)
{
    // Failure ranks above a usage error, which ranks above anything else. A tie keeps a, so
    // WorseExit(TOOL_USAGE, TOOL_FAILED) gives TOOL_FAILED.
    auto rank = [](int code) { return code == TOOL_FAILED ? 2 : code == TOOL_USAGE ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}
