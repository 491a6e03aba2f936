// Log lines: one JSON object a line, texts of the Windows character set as UTF-8.
#include "setup/core/plan/log_record.h"

#include <gtest/gtest.h>

TEST(LogRecord, EscapesAndConvertsTexts)
{
    LogRecord record("message");
    record.number("number", 206)
        .text("text", "Fran\xE7"
                      "ais \x80 5 \"C:\\A\"\r\n\x01\x81")
        .flag("ok", false);
    EXPECT_EQ(record.end(), "{\"kind\": \"message\", \"number\": 206, "
                            "\"text\": \"Fran\xC3\xA7"
                            "ais \xE2\x82\xAC 5 \\\"C:\\\\A\\\"\\r\\n\\u0001\xC2\x81\", "
                            "\"ok\": false}\n");
    LogRecord nested("outcome");
    // json() inserts its value raw and unquoted; a null text becomes an empty string.
    nested.json("list", "[1, 2]").text("none", nullptr);
    EXPECT_EQ(nested.end(), "{\"kind\": \"outcome\", \"list\": [1, 2], \"none\": \"\"}\n");
    // Extending reopens an already closed object, so new fields follow its last one.
    LogRecord action = LogRecord::Extending("{\"kind\": \"file\", \"size\": 5}");
    EXPECT_EQ(action.text("result", "done").end(),
              "{\"kind\": \"file\", \"size\": 5, \"result\": \"done\"}\n");
}
