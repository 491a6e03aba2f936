// setuppack answers: the answer file of an installer, every key filled with what an
// interactive run would propose, for a person to complete and SETUP.EXE /s= to take.
#include <cerrno>
#include <cstring>

#include "setup/core/plan/answers.h"
#include "setup/core/formats/ini_file.h"
#include "setup/core/resources/language_table.h"
#include "setup/core/plan/plan.h"
#include "setup/core/formats/script.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/safe_output.h"
#include "tools/setuppack/setuppack.h"

namespace {

constexpr int LANGUAGES_MAX = 32;  // Language-1-1 to Language-1-32

// The languages the planned installer's script offers; count 0 when it cannot be read.
int OfferedLanguages(const PlanMemberReader& members, int* numbers)
{
    std::string script;
    IniFile ini;
    if (!members.content(SCRIPT_FILE_NAME, PACKING_STORED, &script) ||
        !IniFileFromText(&ini, script.data(), script.size()))
        return 0;
    ScriptReader reader = IniFileReader(&ini);
    int count = ScriptOfferedLanguages(&reader, numbers, LANGUAGES_MAX);
    IniFileFree(&ini);
    return count;
}

// The language of the file: the one asked for, which the installer must offer, else the one
// the language dialog preselects on a fresh Windows (English) when offered, else the first
// offered; an installer of one language counts it as language 1, as setup does. 0 after
// the message when the one asked for is not offered.
int AnswerLanguage(const AnswersCommandOptions& o, int planned, const PlanMemberReader& members)
{
    int numbers[LANGUAGES_MAX];
    int count = OfferedLanguages(members, numbers);
    bool englishOffered = false, plannedOffered = false;
    for (int i = 0; i < count; i++) {
        englishOffered |= numbers[i] == 1;
        plannedOffered |= numbers[i] == planned;
    }
    if (count <= 1)
        return 1;
    if (o.language.empty())
        return englishOffered ? 1 : numbers[0];
    if (plannedOffered)
        return planned;
    ToolError(o.language, "is not offered by this installer");
    return 0;
}

// The text to standard output, or safely to the file: a temporary file beside it renamed
// over it once complete, the installer never replaced.
int Emit(const AnswersCommandOptions& o, const std::string& text)
{
    if (o.output.empty()) {
        ToolWrite(text);
        return TOOL_OK;
    }
    OutputRules rules;
    FileId installer;
    if (FileIdOf(o.installer, &installer))
        rules.inputs.push_back(installer);
    SafeOutput out;
    OutputProblem problem;
    if (OutputBeginPath(&out, o.output, rules, &problem) != OUTPUT_READY) {
        ToolError(o.output, problem.happened, problem.cause);
        return TOOL_FAILED;
    }
    if (!OutputWrite(&out, text.data(), text.size(), &problem)) {
        OutputAbandon(&out);
        ToolError(o.output, problem.happened, problem.cause);
        return TOOL_FAILED;
    }
    if (!OutputCommit(&out, false, &problem)) {
        ToolError(o.output, problem.happened, problem.cause);
        return TOOL_FAILED;
    }
    ToolSummary("Wrote the answers of " + ShowName(o.installer) + " to " + ShowName(o.output) +
                ": fill in AcceptAgreement and Name");
    return TOOL_OK;
}

}  // namespace

int SetuppackAnswers(const AnswersCommandOptions& o)
{
    PlanCommandOptions p;
    p.installer = o.installer;
    if (!o.language.empty())
        p.language = o.language;
    Plan plan;
    PlanMemberReader members;
    int code = PlanFromCommand(p, &plan, &members);
    int language = code ? 0 : AnswerLanguage(o, plan.language.number, members);
    if (members.close)
        members.close();
    if (code)
        return code;
    if (!language)
        return TOOL_USAGE;
    Answers proposed{};
    proposed.language = language;
    snprintf(proposed.destination, sizeof proposed.destination, "%s", plan.destination.c_str());
    proposed.componentsGiven = 1;
    proposed.components = (uint8_t)plan.components;
    const unsigned every = ANSWER_GIVEN_LANGUAGE | ANSWER_GIVEN_AGREEMENT |
                           ANSWER_GIVEN_DESTINATION | ANSWER_GIVEN_PERSONALIZATION |
                           ANSWER_GIVEN_REPLACE | ANSWER_GIVEN_RESTART;
    return Emit(o, WriteAnswers(proposed, every, ANSWER_FORM_TEMPLATE));
}
