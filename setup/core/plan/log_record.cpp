// Log lines; see log_record.h.
#include "setup/core/plan/log_record.h"

#include "setup/core/plan/plan.h"

LogRecord::LogRecord(const char* kind)
{
    // The constructor writes the kind key first, so every later key() call sees more than "{" and
    // adds a comma.
    line = "{";
    text("kind", kind);
}

LogRecord LogRecord::Extending(const std::string& object)
{
    // The kind key written by this constructor is discarded when line is replaced below.
    LogRecord record("");
    // Drops the object's last character, its closing brace, so that new keys land inside the
    // object; an empty string starts a new object.
    record.line = object.empty() ? "{" : object.substr(0, object.size() - 1);
    return record;
}

void LogRecord::key(const char* name)
{
    // A line that is only "{" has no key yet and takes no comma.
    if (line.size() > 1)
        line += ", ";
    line += PlanJsonString(name);
    line += ": ";
}

LogRecord& LogRecord::text(const char* name, const char* ansi)
{
    key(name);
    line += PlanJsonString(ansi ? ansi : "");
    return *this;
}

LogRecord& LogRecord::number(const char* name, long long value)
{
    key(name);
    line += std::to_string(value);
    return *this;
}

LogRecord& LogRecord::flag(const char* name, bool value)
{
    key(name);
    line += value ? "true" : "false";
    return *this;
}

LogRecord& LogRecord::json(const char* name, const std::string& value)
{
    key(name);
    line += value;
    return *this;
}

const std::string& LogRecord::end()
{
    line += "}\n";
    return line;
}
