// The uninstall's command line: the record with or without quotes, /q and /log= on either
// side, and what is no uninstall.
#include "setup/core/uninstall_args.h"

#include <gtest/gtest.h>

namespace {

TEST(UninstallArgs, RecordQuietAndLogInAnyOrder)
{
    struct Case {
        const char* line;
        bool asked;
        const char *record, *log;
        bool quiet;
        const char* error;
    } cases[] = {
        {"/u=C:\\QUOR\\INSTALL.LOG /q", true, "C:\\QUOR\\INSTALL.LOG", "", true, ""},
        {"/q /U=C:\\QUOR\\INSTALL.LOG", true, "C:\\QUOR\\INSTALL.LOG", "", true, ""},
        {"/u=\"C:\\My Apps\\QUOR\\INSTALL.LOG\" /Q", true, "C:\\My Apps\\QUOR\\INSTALL.LOG", "", true,
         ""},
        {"/q /u=\"C:\\My Apps\\INSTALL.LOG\"", true, "C:\\My Apps\\INSTALL.LOG", "", true, ""},
        {"/u=A.LOG /log=\"C:\\temp dir\\U.LOG\" /q", true, "A.LOG", "C:\\temp dir\\U.LOG", true, ""},
        {"/u=A.LOG", true, "A.LOG", "", false, ""},
        {"/u=A.LOG /quiet", true, "A.LOG", "", false, ""},  // no /q: a word that starts with q
        {"/s=C:\\ANSWERS\\A.INI", false, "", "", false, ""},
        {"/s=C:\\X\\/u=Y.LOG", false, "", "", false, ""},  // inside another argument's value
        {"", false, "", "", false, ""},
        // As a program passes the arguments on: each one with a blank quoted whole, a quote
        // inside escaped.
        {"\"/u=C:\\My Apps\\INSTALL.LOG\" /q", true, "C:\\My Apps\\INSTALL.LOG", "", true, ""},
        {"\"/u=\\\"C:\\My Apps\\INSTALL.LOG\\\"\" /q", true, "C:\\My Apps\\INSTALL.LOG", "", true,
         ""},
        {"/u=\"C:\\My Apps /q", true, "C:\\My Apps /q", "", false, ""},  // unclosed: to the end
        {"/u= /q", false, "", "", true, "/u= names no record"},
        {"/u=A.LOG /log=", false, "A.LOG", "", false, "/log= names no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UninstallArgs args;
        std::string error;
        EXPECT_EQ(ParseUninstallArgs(c.line, &args, &error), c.asked);
        EXPECT_EQ(error, c.error);
        if (c.error[0])
            continue;
        EXPECT_EQ(args.record, c.record);
        EXPECT_EQ(args.log, c.log);
        EXPECT_EQ(args.quiet, c.quiet);
    }
}

// /verify= names the record as /u= does, with /log=; it is no uninstall.
TEST(UninstallArgs, VerifyNamesTheRecord)
{
    struct Case {
        const char* line;
        bool asked, verify;
        const char *record, *log, *error;
    } cases[] = {
        {"/verify=\"C:\\My Apps\\INSTALL.LOG\" /log=V.LOG", true, true, "C:\\My Apps\\INSTALL.LOG",
         "V.LOG", ""},
        {"/VERIFY=A.LOG", true, true, "A.LOG", "", ""},
        {"/u=A.LOG", true, false, "A.LOG", "", ""},
        {"/verifyA.LOG", false, false, "", "", ""},
        {"/verify=", false, true, "", "", "/verify= names no record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UninstallArgs args;
        std::string error;
        EXPECT_EQ(ParseUninstallArgs(c.line, &args, &error), c.asked);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(args.verify, c.verify);
        EXPECT_EQ(args.record, c.record);
        EXPECT_EQ(args.log, c.log);
    }
}

// /repair= names the record as /u= does, with /q and /log=; a command line that asks for two
// runs on a record is refused, naming both, whichever comes first.
TEST(UninstallArgs, RepairAndOneRunAtATime)
{
    struct Case {
        const char* line;
        bool asked, verify, repair, quiet;
        const char *record, *error;
    } cases[] = {
        {"/repair=\"C:\\My Apps\\INSTALL.LOG\" /q", true, false, true, true,
         "C:\\My Apps\\INSTALL.LOG", ""},
        {"/Q \"/REPAIR=C:\\My Apps\\INSTALL.LOG\"", true, false, true, true,
         "C:\\My Apps\\INSTALL.LOG", ""},
        {"/repair=A.LOG", true, false, true, false, "A.LOG", ""},
        {"/repairA.LOG", false, false, false, false, "", ""},
        {"/repair= /q", false, false, true, true, "", "/repair= names no record"},
        {"/u=A.LOG /repair=B.LOG", false, false, false, false, "A.LOG",
         "/u= and /repair= cannot be asked together"},
        {"/repair=B.LOG /verify=A.LOG /q", false, false, true, true, "B.LOG",
         "/repair= and /verify= cannot be asked together"},
        {"/u=A.LOG /u=B.LOG", false, false, false, false, "A.LOG",
         "/u= and /u= cannot be asked together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UninstallArgs args;
        std::string error;
        EXPECT_EQ(ParseUninstallArgs(c.line, &args, &error), c.asked);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(args.verify, c.verify);
        EXPECT_EQ(args.repair, c.repair);
        EXPECT_EQ(args.quiet, c.quiet);
        EXPECT_EQ(args.record, c.record);
    }
}

}  // namespace
