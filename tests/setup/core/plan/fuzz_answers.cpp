// Fuzz target: any bytes as an answer file. Beyond "no crash": the reader answers 1, or 0
// with a reason; every text it gives keeps to its buffer and its limits; a language is one
// the table has; and an accepted file's answers read the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "setup/core/plan/answers.h"
#include "setup/core/resources/components.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "fuzz_answers: %s\n", what);
        abort();
    }
}

bool Terminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t defaults = size ? data[0] : COMPONENT_VIEWER;
    Answers answers, again;
    memset(&answers, 0, sizeof answers);  // compared whole below, padding included
    memset(&again, 0, sizeof again);
    char reason[ANSWER_REASON_SIZE];
    memset(reason, 'x', sizeof reason);
    int ok = ReadAnswers((const char*)data, size, defaults, &answers, reason, sizeof reason);
    Check(ok == 0 || ok == 1, "neither read nor refused");
    Check(Terminated(reason, sizeof reason), "the reason overruns its buffer");
    Check(ok || reason[0], "a file refused without a reason");
    Check(Terminated(answers.destination, sizeof answers.destination) &&
              Terminated(answers.name, sizeof answers.name) &&
              Terminated(answers.organisation, sizeof answers.organisation) &&
              Terminated(answers.log, sizeof answers.log),
          "an answer overruns its buffer");
    if (!ok)
        return 0;
    Check(answers.language >= 0 && answers.language <= 11, "a language beyond the table");
    Check(answers.acceptAgreement == 0 || answers.acceptAgreement == 1, "an agreement neither way");
    Check(ReadAnswers((const char*)data, size, defaults, &again, reason, sizeof reason) == 1 &&
              memcmp(&again, &answers, sizeof answers) == 0,
          "the same file reads otherwise");
    return 0;
}
