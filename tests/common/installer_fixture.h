// Set-up shared by the Windows tests of setup's installing code: the language library
// loaded as setup loads it, whole-file reads and writes through the file port, and a
// fixture that gives each test case a fresh SetupRecord and directories of its own.
#pragma once

#include "port/file_port.h"
#include "setup/core/formats/payload.h"
#include "setup/core/plan/plan.h"
#include "setup/install/copy_engine.h"
#include "setup/shell/banner.h"
#include "setup/shell/setup_state.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wintest {

// The French language library OQINLIB names, with setup's instance and the banner class
// its dialogs use. Call through ASSERT_NO_FATAL_FAILURE.
inline void LoadTestLanguageLibrary()
{
    const char* library = getenv("OQINLIB");
    ASSERT_NE(library, nullptr) << "OQINLIB names the French language library";
    Globals.LanguageLibrary = LoadLibraryA(library);
    ASSERT_NE(Globals.LanguageLibrary, nullptr) << library;
    Globals.SetupInstance = GetModuleHandleA(nullptr);
    RegisterBannerClass(Globals.SetupInstance);
}

inline std::string ReadAll(const std::string& path)
{
    PortHandle h = PortOpenRead(path.c_str());
    if (h == PORT_NO_HANDLE)
        return "<missing>";
    std::string s((size_t)PortGetSize(h), '\0');
    PortRead(h, s.data(), (uint32_t)s.size());
    PortClose(h);
    return s;
}

inline void WriteAll(const std::string& path, const std::string& data)
{
    PortHandle h = PortCreate(path.c_str());
    ASSERT_NE(h, PORT_NO_HANDLE) << path;
    PortWrite(h, data.data(), (uint32_t)data.size());
    PortClose(h);
}

// A file entry's action as the planner makes it from this run's directories; language: a
// language entry, installed under installedName.
inline PlanAction PlannedFile(const char* entryText, const char* installedName = nullptr,
                              bool language = false)
{
    FileEntry entry;
    EXPECT_EQ(ParseFileEntry(entryText, &entry), 1) << entryText;
    const char* const directories[DEST_RELATIVE] = {
        Globals.WindowsDirectory, Globals.SystemDirectory, Globals.DestinationDirectory,
        Globals.PfbDirectory,     Globals.PfmDirectory,    Globals.SetupDirectory};
    PlanAction action = PlanFileEntry(entry, installedName ? installedName : entry.fileName,
                                      directories, Globals.NetworkNodeInstall != 0);
    action.language = language;
    return action;
}

class InstallerTest : public ::testing::Test {
protected:
    // A fresh SetupRecord as the current one; the source, destination and system
    // directories at ROOT\SRC\, ROOT\DEST and ROOT\SYS; the copy state of a first disk.
    void StartInstallerState(const std::string& root)
    {
        record_ = SetupRecord{};
        record_.Instance = Globals.SetupInstance;
        Globals.CurrentSetupRecord = &record_;
        snprintf(Globals.SourceDirectory, sizeof Globals.SourceDirectory, "%s\\SRC\\",
                 root.c_str());
        snprintf(Globals.DestinationDirectory, sizeof Globals.DestinationDirectory, "%s\\DEST",
                 root.c_str());
        snprintf(Globals.SystemDirectory, sizeof Globals.SystemDirectory, "%s\\SYS", root.c_str());
        InstallRun.CurrentDisk = -1;
        InstallRun.InstallCopy.writeFailed = 0;
        Globals.CancelRequested = 0;
        Globals.NetworkNodeInstall = 0;
    }

    void TearDown() override
    {
        PayloadClose(&InstallRun.Payload);
        Globals.CurrentSetupRecord = nullptr;
        SetCurrentDirectoryA("C:\\");
    }

    SetupRecord record_{};
};

}  // namespace wintest
