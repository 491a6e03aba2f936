// One line of the installation log: a JSON object built key by key, in the form of the
// plan's JSON (plan.h). Texts come in the Windows character set and are written as UTF-8.
#pragma once

#include <string>

struct LogRecord {
    std::string line;

    explicit LogRecord(const char* kind);
    // Continues a finished JSON object (an action of the plan) with more keys.
    static LogRecord Extending(const std::string& object);
    LogRecord& text(const char* key, const char* ansi);
    LogRecord& number(const char* key, long long value);
    LogRecord& flag(const char* key, bool value);
    // Inserts ready JSON (an object or array) as the value of key.
    LogRecord& json(const char* key, const std::string& value);
    // The finished line, ending in a newline.
    const std::string& end();

private:
    void key(const char* name);
};
