#include "inputs.h"

#include <algorithm>
#include <filesystem>
#include <glob.h>

#include <CLI/CLI.hpp>

#include "tool_common.h"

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
        std::sort(inputs->begin(), inputs->end());
        return true;
    }
    if (argument.empty()) {
        ToolError(what, "is required", "a file, a quoted wildcard pattern or --recursive DIR");
        return false;
    }
    glob_t found{};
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

int WorseExit(int a, int b)
{
    auto rank = [](int code) { return code == TOOL_FAILED ? 2 : code == TOOL_USAGE ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}
