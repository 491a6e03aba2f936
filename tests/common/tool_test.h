// Helpers for native tests that drive host tools: whole-file reads and writes, a scratch
// folder per test case, and running a command with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tooltest {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

inline Bytes Load(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void Save(const fs::path& p, const Bytes& b)
{
    std::ofstream(p, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

inline void Save(const fs::path& p, const std::string& s) { Save(p, Bytes(s.begin(), s.end())); }

// A fresh folder named after the running test case, removed by the fixture's TearDown.
inline fs::path ScratchDir(const std::string& prefix)
{
    fs::path dir = fs::temp_directory_path() /
                   (prefix + "_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    return dir;
}

// Runs a shell command with stdout and stderr in `output`; the exit code, or -1 when it
// did not exit normally.
inline int RunCommand(const std::string& command, const fs::path& log, std::string* output)
{
    int status = std::system((command + " >" + log.string() + " 2>&1").c_str());
    Bytes b = Load(log);
    output->assign(b.begin(), b.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tooltest
