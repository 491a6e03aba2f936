// The planner: the installation run's decisions as an ordered list of actions, taken with
// the installer's own rules (install_rules.h, section_text.h, destination_rules.h, ...).
#include "setup/core/plan/plan.h"

#include "langlib/strings.h"
#include "setup/core/resources/components.h"
#include "setup/core/plan/destination_rules.h"
#include "setup/core/formats/ini_file.h"
#include "setup/core/formats/ini_text.h"
#include "setup/core/plan/install_rules.h"
#include "setup/core/resources/language_table.h"
#include "setup/core/formats/path_text.h"
#include "setup/core/formats/progman_commands.h"
#include "setup/core/formats/reg_patch.h"
#include "setup/core/resources/resource.h"
#include "setup/core/formats/section_text.h"
#include "setup/core/plan/tyx_roads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Builds a Plan by walking the installation script the way the installer's run walks it: BuildPlan
// resets the plan and hands it to a Planner, whose Run reads the product fields, finds the
// language library, settles the destination and space figures, fills the directory table and then
// takes the two passes of install steps. Each step appends PlanActions (files, deletions, INI
// lines, registry merges, program-manager items, the association, type-manager steps) and
// PlanMarks that record where in the action list, and in which pass, a section, road or status
// change falls. An action whose stops is set ends the walk, because stopped_ is checked after each
// entry, section and step. The free functions at the end build single actions and decode payload
// data for the Planner.
constexpr size_t PATH_SIZE = 260;
const char TYX_SYSTEM_DRIVER[] = "SYSTEM.DRV";  // a fresh SYSTEM.INI's [boot] system.drv
const char WINDOWS_LANGUAGE[] = "enu";          // a fresh WIN.INI has no [intl] sLanguage

// JoinPath refuses rather than cuts; on refusal (for example a result longer than PATH_SIZE) the
// parts are simply concatenated with a backslash, so a path string is always returned, possibly
// longer than 260.
std::string Join(const std::string& directory, const std::string& name)
{
    char out[PATH_SIZE];
    if (!JoinPath(out, sizeof out, directory.c_str(), name.c_str(), JOIN_REFUSE))
        return directory + "\\" + name;
    return out;
}

// Works on the copy taken by value, so the caller's string is unchanged; only ASCII letters
// change.
std::string Upper(std::string text)
{
    UpperCaseAscii(&text[0]);
    return text;
}

// A negative token means the resolver refused the destination text, DEST_RELATIVE means a
// directory the run makes, and every other token is one of the known directories.
PlanDirectoryRule DirectoryRule(int token)
{
    return token < 0                ? PLAN_DIRECTORY_REFUSED
           : token == DEST_RELATIVE ? PLAN_DIRECTORY_MADE
                                    : PLAN_DIRECTORY_KNOWN;
}

// Returns 1 or 0; both sides are upper-cased copies, so only ASCII case is ignored.
int EqualIgnoringCase(const char* a, const char* b) { return Upper(a) == Upper(b); }

// The sections whose delivered files PlanTyxFonts later moves into the font directories.
bool IsFontSection(const std::string& section)
{
    for (int id : {SECTION_TYXNEWVVVFILES, SECTION_TYXNEWQCQDFONTS, SECTION_TYX30FONTS})
        if (section == ScriptSectionNames[id])
            return true;
    return false;
}

// Holds references to the sources and options, which must outlive it (BuildPlan keeps both alive
// for the whole Run), and appends everything it decides to *plan_.
class Planner {
public:
    Planner(const PlanSources& sources, const PlanOptions& options, Plan* plan)
        : sources_(sources), options_(options), plan_(plan)
    {}

    bool Run(std::string* error);

private:
    std::string Read(const char* section, const char* key)
    {
        // Starts empty so that a key the script lacks reads as an empty string.
        char value[SCRIPT_VALUE_SIZE] = "";
        sources_.script.read(sources_.script.context, section, key, value, sizeof value);
        return value;
    }
    // A string of the language library; false when there is no library or it cannot give
    // the string.
    bool LibraryString(unsigned number, std::string* text)
    {
        // Cleared first, so a caller sees empty text whenever false is returned.
        text->clear();
        return !libraryMember_.empty() && sources_.string &&
               sources_.string(libraryMember_, libraryPacking_, number, text);
    }
    // An action that stops ends the plan, as it ends the run.
    void Add(PlanAction action)
    {
        // Only ever set, never cleared: once any stopping action is added, every later check of
        // stopped_ ends the walk.
        stopped_ |= action.stops;
        plan_->actions.push_back(std::move(action));
    }
    void Mark(PlanMark mark)
    {
        // The mark sits before the next action to be added, as an index into plan_->actions.
        mark.before = plan_->actions.size();
        mark.pass = pass_;
        plan_->marks.push_back(mark);
    }
    // The installation ends with this action, as the run would.
    void Stop(PlanAction action, const std::string& problem)
    {
        action.problem = problem;
        action.stops = true;
        Add(std::move(action));
        stopped_ = true;
    }
    // Targets are stored upper-case by PlanFileEntry, so the argument is upper-cased to match; the
    // first delivering action found wins.
    const PlanAction* DeliveredFile(const std::string& target) const
    {
        for (const PlanAction& a : plan_->actions)
            if (a.kind == PLAN_FILE && a.target == Upper(target))
                return &a;
        return nullptr;
    }

    void FindLanguageLibrary();
    bool ChooseDestination(std::string* error);
    void WalkSection(int sectionId, int pass);
    void PlanSection(int sectionId, int pass);
    void PlanDeletion(const char* section, const char* value);
    PlanAction FileAction(const char* section, int pass, const char* entryText,
                          const FileEntry& entry, const char* installedName);
    void PlanRegistration(const char* section);
    void PlanIniEntry(const char* section, const char* value, bool adds);
    void PlanProgmanItem(int which);
    void PlanAssociation();
    void PlanTypeManager(int pass);
    void PlanTyxStep(const PlanAction& action);
    void PlanTyxPlace(PlanAction action);
    void PlanTyxSettings(PlanAction action);
    void PlanTyxDropOldLibrary();
    void PlanTyxMergeTemplate();
    void PlanTyxFonts();
    void PlanTyxChainDriver();
    std::string TyxIniPath() const;
    void MergeTemplate(PlanAction* merge);
    std::string SettingValue(const std::string& key) const;
    std::vector<std::string>& IniSections(const std::string& file);
    void PlanNumberedGaps(const char* section, const char* prefix, PlanActionKind kind);

    const PlanSources& sources_;
    const PlanOptions& options_;
    Plan* plan_;
    // Own the directory strings; directoryTexts_ points into them, so after Run fills the pointers
    // these strings must not be reassigned.
    std::string directories_[DEST_RELATIVE];
    const char* directoryTexts_[DEST_RELATIVE] = {};
    // Per section, the file name that carries the personalization; all stay empty when the
    // selection asks for none.
    std::string personalizedFile_[SECTION_COUNT];
    std::string libraryMember_;
    uint16_t libraryPacking_ = PACKING_STORED;
    // Set by PlanTypeManager's first pass and read afterwards by the settings, merge and step
    // marks.
    TyxRoad road_ = TYX_ROAD_NONE;
    // Set once the library-delivering step has walked its section; PlanTyxPlace adds nothing
    // without it.
    bool tyxDelivered_ = false;
    bool stopped_ = false;
    int pass_ = 0;  // the run's pass
    // The section headers of each INI file (upper-case path) as the run leaves them when
    // it comes to a repeatable line: those of the file as delivered by this installation,
    // and those its settings create. A machine's own file is not known here.
    std::map<std::string, std::vector<std::string>> iniSections_;
};

// The language library that setup runs with: the chosen language's file of [InstallPgm].
void Planner::FindLanguageLibrary()
{
    // Only the first entry that parses is kept; the callback keeps returning 1, so later entries
    // are walked but ignored. When none parses, member stays empty and every LibraryString call
    // fails.
    struct Found {
        std::string member;
        uint16_t packing = PACKING_STORED;
    } found;
    InstallLanguageFilesFrom(
        &sources_.script, SECTION_INSTALLPGM, InstalledLanguageName(options_.language),
        [](void* context, const char*, const char* entryText) {
            Found* f = static_cast<Found*>(context);
            FileEntry entry;
            if (f->member.empty() && ParseFileEntry(entryText, &entry)) {
                char member[SCRIPT_LANGUAGE_VALUE_SIZE];
                MemberName(entry.fileName, entry.packing, member, sizeof member);
                f->member = member;
                f->packing = entry.packing;
            }
            return 1;
        },
        &found);
    libraryMember_ = found.member;
    libraryPacking_ = found.packing;
}

// The destination as the dialog takes it: the default text or the one given, checked as
// the dialog checks it, without a trailing backslash unless it is a drive's root.
bool Planner::ChooseDestination(std::string* error)
{
    // An explicit destination is taken as given; otherwise the drive defaults to "C:" and the
    // directory to the library's default string, which stays empty when no library string can be
    // read.
    std::string text = options_.destination;
    if (text.empty()) {
        std::string drive = Read(SCRIPT_OPTIONS, "DefAppDiskDrive");
        std::string directory = Read(SCRIPT_OPTIONS, "DefAppDir");
        if (drive.empty())
            drive = "C:";
        if (directory.empty())
            LibraryString(IDS_DEFAULT_DIRECTORY, &directory);
        char composed[PATH_SIZE];
        ComposeDefaultDestination(drive.c_str(), directory.c_str(), composed, sizeof composed);
        text = composed;
    }
    if (!IsUsableDestination(text.c_str())) {
        *error =
            "the destination dialog refuses \"" + text + "\" (a full path \"X:\\...\" is needed)";
        return false;
    }
    // Only texts longer than a drive root lose the backslash: "C:\APP\" becomes "C:\APP", while
    // "C:\" is kept.
    if (text.size() > 3 && text.back() == '\\')
        text.pop_back();
    plan_->destination = text;
    return true;
}

// A deletion never sets stops: a value that does not split, or a directory or pattern the rules
// refuse, is recorded with its raw text and a problem and the walk goes on.
void Planner::PlanDeletion(const char* section, const char* value)
{
    PlanAction action;
    action.kind = PLAN_DELETE;
    action.section = section;
    action.entry = value;
    char destination[SECTION_VALUE_SIZE], pattern[SECTION_VALUE_SIZE], directory[PATH_SIZE],
        path[PATH_SIZE];
    if (!SplitDeletePattern(value, destination, pattern)) {
        action.pattern = value;
        action.problem = "not a deletion pattern; skipped";
        Add(action);
        return;
    }
    int token = ResolveDestinationText(destination, directoryTexts_, directory, sizeof directory);
    action.directory = directory;
    action.directoryRule = DirectoryRule(token);
    // The pattern becomes a full path in the resolved directory only when both the token and the
    // joined path are accepted.
    if (token < 0 || !DeletionPatternPath(directory, pattern, path, sizeof path)) {
        action.pattern = value;
        action.problem = "directory refused; skipped";
    } else {
        action.pattern = path;
    }
    Add(action);
}

PlanAction Planner::FileAction(const char* section, int pass, const char* entryText,
                               const FileEntry& entry, const char* installedName)
{
    // PlanFileEntry gives target, directory rule and any name or directory problem; the payload
    // lookup then adds size and date.
    PlanAction action = PlanFileEntry(entry, installedName, directoryTexts_, options_.networkNode);
    action.pass = pass;
    action.section = section;
    action.entry = entryText;
    PlanMember info;
    // Without a member source, or when the payload lacks the member, the file gets size -1 and
    // stops the plan; a problem already set by PlanFileEntry is kept rather than overwritten.
    if (sources_.member && sources_.member(action.member, entry.packing, &info)) {
        action.size = info.size;
        action.date = PlanDosDateText(info.dosDate, info.dosTime);
    } else {
        action.size = -1;
        if (action.problem.empty())
            action.problem = "no such member in the payload";
        action.stops = true;
    }
    // Only a note: it is set when nothing else is wrong and does not stop the plan.
    if (entry.sizeOutOfRange && action.problem.empty())
        action.problem = "the script's size is negative or 2 GiB or more: the space needed "
                         "counts it modulo 4 GiB, as the installer does";
    return action;
}

// Plans the registration file and its registry merge as two actions. The key name comes from the
// setup's rule strings; a section without that key adds nothing.
void Planner::PlanRegistration(const char* section)
{
    std::string value = Read(section, SetupRuleString(IDS_REGEDIT_KEY));
    if (value.empty())
        return;
    FileEntry entry;
    ParseFileEntry(value.c_str(), &entry);
    PlanAction file = FileAction(section, 0, value.c_str(), entry, entry.fileName);
    file.registration = true;

    PlanAction merge;
    merge.kind = PLAN_REGISTRY;
    merge.size = -1;
    merge.section = section;
    merge.entry = value;
    char directory[PATH_SIZE], replacement[PATH_SIZE];
    // Both the directory and its replacement text must be available before anything is added;
    // otherwise only the file action is added, stopping, and no merge follows.
    if (ResolveDestinationText(entry.destination, directoryTexts_, directory, sizeof directory) <
            0 ||
        !RegReplacement(directory, replacement, sizeof replacement)) {
        // The installation stops before the file is delivered.
        file.problem = "the directory is refused; nothing delivered, nothing merged";
        file.stops = true;
        Add(file);
        return;
    }
    merge.file = Join(directory, entry.fileName);
    merge.directory = directory;
    merge.fileName = entry.fileName;
    std::string text;
    // An unreadable registration file leaves the merge without entries but with a problem; it is
    // still added when the file itself did not stop.
    if (!sources_.content || !sources_.content(file.member, entry.packing, &text)) {
        merge.problem = "the registration file cannot be read";
    } else {
        PatchRegText(&text, replacement);
        merge.entries = PlanRegistryEntries(text);
        merge.size = (int64_t)text.size();
        // The new file is patched before it takes its name, so it lands with this size.
        if (file.size >= 0)
            file.size = merge.size;
    }
    Add(file);
    // A file that stopped (for example its member is missing) ends the plan, so its merge is never
    // planned.
    if (!stopped_)
        Add(merge);
}

void Planner::PlanIniEntry(const char* section, const char* value, bool adds)
{
    PlanAction action;
    action.kind = PLAN_INI;
    action.section = section;
    action.entry = value;
    action.adds = adds;
    IniEntryText text;
    char path[PATH_SIZE];
    // The INI file is always taken relative to the Windows directory; an entry that does not split
    // or whose path does not fit is skipped, not stopped.
    if (!SplitIniEntry(value, &text) ||
        !JoinPath(path, sizeof path, directoryTexts_[DEST_WINDOWSDIR], text.fileName,
                  JOIN_REFUSE)) {
        action.value = value;
        action.problem = "not an INI entry; skipped";
        Add(action);
        return;
    }
    action.file = path;
    action.iniSection = text.section;
    action.key = text.key;
    // When expansion reports an unknown "!" name the value is still written as it stands, with a
    // problem attached.
    if (text.value[0] && ExpandPlaceholdersWith(text.value, directoryTexts_))
        action.problem = "a \"!\" starts no known directory name; written as it stands";
    action.value = text.value;
    // An empty value in a setting line deletes the key; a repeatable line with an empty value does
    // not.
    action.deletes = !text.value[0] && !adds;

    // exact uses the installer's own section comparison, while other keeps any section whose name
    // matches ignoring case (the last one when several do).
    std::vector<std::string>& sections = IniSections(path);
    std::string other;  // the file's section of that name in another case
    bool exact = false;
    for (const std::string& name : sections) {
        exact |= IniTextSectionIs(name.c_str(), text.section) != 0;
        if (Upper(name) == Upper(text.section))
            other = name;
    }
    if (adds && !exact)
        action.problem =
            other.empty()
                ? "the file has no section [" + std::string(text.section) +
                      "] (unless the machine's own file has it): the INI editor adds lines "
                      "only to an existing section, so this line is not added"
                : "the file's section is [" + other +
                      "]: the INI editor compares section names with case, so this line is "
                      "not added";
    // The profile functions write into a section of that name in any case, or create it.
    if (!adds && !action.deletes && other.empty())
        sections.push_back(text.section);
    Add(action);
}

// Cached per upper-case path; the first request seeds the list from a file delivered by the
// actions planned so far, read from the payload, or leaves it empty when none is delivered or it
// cannot be read.
std::vector<std::string>& Planner::IniSections(const std::string& file)
{
    auto known = iniSections_.find(Upper(file));
    if (known != iniSections_.end())
        return known->second;
    std::vector<std::string>& sections = iniSections_[Upper(file)];
    std::string text;
    const PlanAction* delivered = DeliveredFile(file);
    if (delivered && sources_.content &&
        sources_.content(delivered->member, delivered->packing, &text)) {
        IniFile ini;
        IniFileFromText(&ini, text.data(), text.size());
        sections = IniFileSections(&ini);
        IniFileFree(&ini);
    }
    return sections;
}

// Entries of a numbered family after a gap in its numbering, or numbered "07": the
// installer reads prefix1, prefix2, ... up to the first missing one and never sees them.
void Planner::PlanNumberedGaps(const char* section, const char* prefix, PlanActionKind kind)
{
    // Without a way to list the script's keys no gaps can be found, so nothing is reported.
    if (!sources_.scriptKeys)
        return;
    // count is the number of consecutive non-empty entries from 1: with keys INI1, INI2, INI4 and
    // INI07 it is 2.
    unsigned count = 0;
    while (!Read(section, (prefix + std::to_string(count + 1)).c_str()).empty())
        count++;
    const size_t length = strlen(prefix);
    for (const std::string& key : sources_.scriptKeys(section)) {
        // A key counts as a member of the family only when it starts with the prefix, ignoring
        // case, and the rest is all digits; with the empty prefix every all-digit key qualifies.
        std::string digits = key.substr(std::min(length, key.size()));
        if (key.size() <= length || Upper(key.substr(0, length)) != Upper(prefix) ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string value = Read(section, key.c_str());
        // A key is read only without a leading zero and within count; fewer than 10 digits keeps
        // stoul inside a 32-bit range. In the example INI4 (beyond 2) and INI07 (leading zero) are
        // reported, while INI1 is not.
        bool read = digits[0] != '0' && digits.size() < 10 && std::stoul(digits) <= count;
        if (read || value.empty())
            continue;
        PlanAction action;
        action.kind = kind;
        action.section = section;
        action.adds = Upper(prefix) == Upper(SetupRuleString(IDS_MUL_PREFIX));
        action.size = -1;
        const std::string entry = key + "=" + value;
        (kind == PLAN_FILE     ? action.target
         : kind == PLAN_DELETE ? action.pattern
                               : action.value) = entry;
        action.problem = "never read: the entries end at the first missing number (" +
                         std::string(prefix) + std::to_string(count + 1) + ")";
        Add(action);
    }
}

// A section's walk in its frame: its title and share of the progress, its entries, and
// its end once every entry is in place.
void Planner::WalkSection(int sectionId, int pass)
{
    PlanMark mark;
    mark.kind = PLAN_MARK_SECTION;
    mark.sectionId = sectionId;
    mark.sectionPass = pass;
    // A missing or non-numeric GroupTotalBytes reads as 0.
    mark.groupTotal = (int32_t)strtol(
        Read(ScriptSectionNames[sectionId], "GroupTotalBytes").c_str(), nullptr, 10);
    Mark(mark);
    PlanSection(sectionId, pass);
    // A section that stopped keeps its begin mark but gets no end mark.
    if (stopped_)
        return;
    mark.kind = PLAN_MARK_SECTION_END;
    Mark(mark);
}

// The first pass plans only the section's language files; pass 0 plans deletions, the
// registration, the files, then the INI settings and the repeatable lines, each numbered family
// followed by its gaps. INI lines come after the files so IniSections can read INI files this
// section delivers.
void Planner::PlanSection(int sectionId, int pass)
{
    const char* section = ScriptSectionNames[sectionId];
    struct Walk {
        Planner* planner;
        const char* section;
        int sectionId;
        bool adds;  // the INI walk's entries add repeatable lines
    } walk = {this, section, sectionId, false};

    if (pass == 1) {
        InstallLanguageFilesFrom(
            &sources_.script, sectionId, InstalledLanguageName(options_.language),
            [](void* context, const char* installedName, const char* entryText) {
                Walk* w = static_cast<Walk*>(context);
                FileEntry entry;
                // Returning 0 ends this section's language walk, both for an entry that does not
                // parse and for a failing file.
                if (!ParseFileEntry(entryText, &entry))
                    return 0;
                PlanAction action =
                    w->planner->FileAction(w->section, 1, entryText, entry, installedName);
                action.language = true;
                // A failing language file ends only its section's language entries.
                bool failed = action.stops;
                if (failed)
                    action.problem += " (this section's further language files are not installed)";
                // Cleared so that Add does not set stopped_: the rest of the plan goes on.
                action.stops = false;
                w->planner->Add(action);
                return failed ? 0 : 1;
            },
            &walk);
        return;
    }

    ForEachNumberedValue(
        &sources_.script, section, SetupRuleString(IDS_DELFILES_PREFIX),
        [](void* context, const char*, const char* value) {
            Walk* w = static_cast<Walk*>(context);
            w->planner->PlanDeletion(w->section, value);
            return 1;
        },
        &walk);
    PlanNumberedGaps(section, SetupRuleString(IDS_DELFILES_PREFIX), PLAN_DELETE);
    PlanRegistration(section);
    if (stopped_)
        return;
    ForEachNumberedValue(
        &sources_.script, section, "",
        [](void* context, const char*, const char* value) {
            Walk* w = static_cast<Walk*>(context);
            FileEntry entry;
            ParseFileEntry(value, &entry);
            PlanAction action = w->planner->FileAction(w->section, 0, value, entry, entry.fileName);
            const std::string& stamped = w->planner->personalizedFile_[w->sectionId];
            // The personalized file is matched by name, ignoring ASCII case.
            action.personalized =
                !stamped.empty() && EqualIgnoringCase(entry.fileName, stamped.c_str());
            w->planner->Add(action);
            // A stopping file ends this section's file walk, and the check after the walk ends the
            // section.
            return w->planner->stopped_ ? 0 : 1;
        },
        &walk);
    if (stopped_)
        return;
    PlanNumberedGaps(section, "", PLAN_FILE);
    // The INI settings, then the repeatable lines.
    for (bool adds : {false, true}) {
        walk.adds = adds;
        ForEachNumberedValue(
            &sources_.script, section, SetupRuleString(adds ? IDS_MUL_PREFIX : IDS_INI_PREFIX),
            [](void* context, const char*, const char* value) {
                Walk* w = static_cast<Walk*>(context);
                w->planner->PlanIniEntry(w->section, value, w->adds);
                return 1;
            },
            &walk);
        PlanNumberedGaps(section, SetupRuleString(adds ? IDS_MUL_PREFIX : IDS_INI_PREFIX),
                         PLAN_INI);
    }
}

void Planner::PlanProgmanItem(int which)
{
    bool readable;
    PlanAction action = ::PlanProgmanItem(
        which, plan_->destination.c_str(), directoryTexts_[DEST_WINDOWSDIR],
        Read(SCRIPT_OPTIONS, "GroupName").c_str(),
        [this](unsigned number, std::string* text) { return LibraryString(number, text); },
        &readable);
    // Without a library, or when any of its strings is unreadable, the item keeps its title and
    // group but loses its commands, and is still added with the reason.
    if (libraryMember_.empty() || !readable) {
        action.commands.clear();
        action.problem = libraryMember_.empty()
                             ? "no language library for the chosen language; titles unknown"
                             : "the language library " + libraryMember_ +
                                   " cannot be read: the item's title is unknown";
    }
    Add(action);
}

void Planner::PlanAssociation()
{
    Add(PlanAssociationAction(plan_->destination.c_str(), directoryTexts_[DEST_WINDOWSDIR]));
}

// The private type manager's road. Pass 0 delivers the new fonts, then takes the steps of
// the road the detection leads to; pass 1 moves library and driver into the system
// directory.
std::string Planner::TyxIniPath() const
{
    return Join(directoryTexts_[DEST_WINDOWSDIR], TYX_INI_FILE);
}

// The second pass's step: the delivered library and driver go to the system directory.
void Planner::PlanTyxPlace(PlanAction action)
{
    action.road = "place";
    action.tyxStep = TYX_STEP_PLACE;
    if (!tyxDelivered_)
        return;
    const std::string system = directoryTexts_[DEST_WINDOWSSYSDIR];
    for (const char* name : {TYX_LIBRARY_FILE, TYX_DRIVER_FILE}) {
        // Setup reports the drivers failed, places no further file and does not restart.
        if (!DeliveredFile(Join(plan_->destination, name))) {
            action.problem = std::string("no entry of [") +
                             ScriptSectionNames[SECTION_TYXDLLANDDRV] + "] delivers " + name +
                             ": setup reports that the type manager's drivers failed, "
                             "places nothing more and does not restart Windows";
            break;
        }
        char target[PATH_SIZE];
        TyxPlacedName(name, options_.networkNode, target, sizeof target);
        // A network node finds them in the shared system directory: checked, not moved.
        if (options_.networkNode)
            action.files.push_back(Join(system, target) + " checked");
        else
            action.moves.push_back(
                {Upper(Join(plan_->destination, name)), Upper(Join(system, target)), true});
    }
    // The restart is noted only when both files were found and RebootIsAllowed is not "No" in any
    // case.
    if (action.problem.empty() &&
        !EqualIgnoringCase(Read(SCRIPT_OPTIONS, "RebootIsAllowed").c_str(), "No"))
        action.settings.push_back("Windows restarts");
    Add(action);
}

void Planner::PlanTyxSettings(PlanAction action)
{
    // The key list for road_ ends with a null pointer; keys whose value is empty are left out, so
    // they add no line.
    for (const char* const* key = TyxSettingKeys(road_); *key; key++) {
        std::string value = SettingValue(*key);
        if (!value.empty())
            action.settings.push_back(TyxIniPath() + " [" + TYX_SETTINGS_SECTION + "] " + *key +
                                      "=" + value);
    }
    Add(action);
}

void Planner::PlanTyxDropOldLibrary()
{
    // A network node keeps the shared system directory as it is, so no deletion is planned.
    if (options_.networkNode)
        return;
    PlanAction drop;
    drop.tyxStep = TYX_STEP_DROP_OLD_LIBRARY;
    drop.kind = PLAN_DELETE;
    drop.section = ScriptSectionNames[SECTION_TYXDLLANDDRV];
    drop.pattern = Join(directoryTexts_[DEST_WINDOWSSYSDIR], TYX_OLD_LIBRARY_FILE);
    Add(drop);
}

void Planner::PlanTyxMergeTemplate()
{
    // The configuration template is delivered first; if that section stops, no merge is planned.
    WalkSection(SECTION_TYXCNFFILE, 0);
    if (stopped_)
        return;
    PlanAction merge;
    merge.kind = PLAN_TYPE_MANAGER;
    merge.tyxStep = TYX_STEP_MERGE_TEMPLATE;
    merge.road = "configuration";
    const std::string cnf = Upper(Join(plan_->destination, TYX_TEMPLATE_FILE));
    merge.files.push_back(cnf + " merged into " + TyxIniPath());
    merge.file = TyxIniPath();
    // TyxRoadIsFull decides which of the template's settings apply, and MergeTemplate must run
    // after fullRoad and file are set because it reads both.
    merge.fullRoad = TyxRoadIsFull(road_) != 0;
    MergeTemplate(&merge);
    merge.moves.push_back({cnf, "", false});
    Add(merge);
}

// The delivered fonts go to the Windows directory (outlines) and its PFM directory
// (metrics) on a machine whose TYX.INI names no font directories, with a new date. A font
// whose files all arrive is registered in TYX.INI: a multi-axis font's [VVFonts] line, then
// every font's [Fonts] line. No font counts as listed by the type manager already (not
// modelled).
void Planner::PlanTyxFonts()
{
    PlanAction fonts;
    fonts.kind = PLAN_TYPE_MANAGER;
    fonts.tyxStep = TYX_STEP_INSTALL_FONTS;
    fonts.road = "fonts";
    std::string outline = directoryTexts_[DEST_WINDOWSDIR];
    if (!outline.empty() && outline.back() == '\\')
        outline.pop_back();
    const std::string metrics = Join(outline, "PFM");
    // Upper-case, like the targets and moves.
    fonts.folders.push_back(Upper(metrics));  // made before any font is moved, even none
    std::vector<std::string> delivered;
    for (const PlanAction& a : plan_->actions) {
        if (a.kind != PLAN_FILE || !IsFontSection(a.section))
            continue;
        // A target without a backslash gives rfind npos, and npos + 1 wraps to 0, so the whole
        // target is the name.
        std::string name = a.target.substr(a.target.rfind('\\') + 1);
        bool outlineFile = name.size() > 4 && name.compare(name.size() - 4, 4, ".PFB") == 0;
        fonts.moves.push_back(
            {a.target, Upper(Join(outlineFile ? outline : metrics, name)), false});
        delivered.push_back(name);
    }
    // An empty name counts as arriving, so a font without a third file still qualifies when its
    // other two files arrive.
    auto arrives = [&](const char* name) {
        for (const std::string& d : delivered)
            if (EqualIgnoringCase(d.c_str(), name))
                return true;
        return !name[0];
    };
    const std::string head = TyxIniPath() + " [";
    // When the type manager's own installer asked for the fonts, only multi-axis fonts are
    // registered. A font with a PFB and PFM both delivered and no multi-axis file gets one [Fonts]
    // line; a multi-axis font gets a [VVFonts] line then its [Fonts] line.
    for (const TyxFontFiles& font : TYX_FONT_FILES) {
        if (!arrives(font.pfbFile) || !arrives(font.pfmFile) || !arrives(font.vvvFile) ||
            (options_.tyxRequested && !font.multiAxis))
            continue;
        const std::string pfb = Join(outline, font.pfbFile);
        if (font.multiAxis)
            fonts.settings.push_back(head + TYX_VVFONTS_SECTION + "] " + font.menuName + "=" +
                                     Join(metrics, font.vvvFile) + "," + pfb);
        fonts.settings.push_back(head + TYX_FONTS_SECTION + "] " + font.menuName + "=" +
                                 Join(metrics, font.pfmFile) + "," + pfb);
    }
    Add(fonts);
}

void Planner::PlanTyxChainDriver()
{
    // The first line keeps the previous system driver, taken from a fresh SYSTEM.INI's value; the
    // second puts the type manager's driver in its place.
    const std::string systemIni = Join(directoryTexts_[DEST_WINDOWSDIR], "SYSTEM.INI");
    PlanAction chain;
    chain.kind = PLAN_TYPE_MANAGER;
    chain.tyxStep = TYX_STEP_CHAIN_DRIVER;
    chain.road = "driver";
    chain.settings.push_back(systemIni + " [boot] tyx.system.drv=" + TYX_SYSTEM_DRIVER);
    chain.settings.push_back(systemIni + " [boot] SYSTEM.DRV=" + TYX_DRIVER_NAME);
    Add(chain);
}

// One step of the road; action carries the road's name and the step.
void Planner::PlanTyxStep(const PlanAction& action)
{
    // Only the two failing steps stop the installation; the question and the old-font removal
    // leave only a mark, and placing belongs to the second pass.
    switch (action.tyxStep) {
    case TYX_STEP_REPORT_UNIDENTIFIED:
        // The step fails, and the installation with it.
        Stop(action, "the installed type manager's version is unknown: setup says so");
        break;
    case TYX_STEP_FAIL: Stop(action, "the type manager's state is not understood"); break;
    case TYX_STEP_PLACE: break;        // the second pass's
    case TYX_STEP_ASK_UPDATE:          // planned as answered yes
    case TYX_STEP_REMOVE_OLD_FONTS: {  // a machine's TYX.INI is not modelled
        PlanMark mark;
        mark.kind = PLAN_MARK_TYX_STEP;
        mark.tyxRoad = road_;
        mark.tyxStep = action.tyxStep;
        Mark(mark);
        break;
    }
    case TYX_STEP_SETTINGS: PlanTyxSettings(action); break;
    case TYX_STEP_DELIVER_LIBRARY:
        WalkSection(SECTION_TYXDLLANDDRV, 0);
        tyxDelivered_ = true;
        break;
    case TYX_STEP_DROP_OLD_LIBRARY: PlanTyxDropOldLibrary(); break;
    case TYX_STEP_BASE_FONTS: WalkSection(SECTION_TYX30FONTS, 0); break;
    case TYX_STEP_MERGE_TEMPLATE: PlanTyxMergeTemplate(); break;
    case TYX_STEP_INSTALL_FONTS: PlanTyxFonts(); break;
    case TYX_STEP_CHAIN_DRIVER: PlanTyxChainDriver(); break;
    }
}

// The second pass only places library and driver. The first derives detection from the options:
// absent unless an unidentified version, or a version and loaded state that ClassifyTyxVersion
// grades, is given.
void Planner::PlanTypeManager(int pass)
{
    PlanAction action;
    action.kind = PLAN_TYPE_MANAGER;
    action.pass = pass;
    if (pass == 1) {
        PlanTyxPlace(action);
        return;
    }

    int16_t detection = TYX_ABSENT;
    if (options_.typeManager == PLAN_TYX_UNIDENTIFIED)
        detection = TYX_UNIDENTIFIED;
    else if (options_.typeManager == PLAN_TYX_VERSION || options_.typeManager == PLAN_TYX_LOADED)
        detection = ClassifyTyxVersion(options_.tyxMajor, options_.tyxMinor);
    road_ = TyxRoadFor(detection);
    PlanMark mark;
    mark.kind = PLAN_MARK_TYX_BEGIN;
    mark.tyxRoad = road_;
    Mark(mark);
    WalkSection(SECTION_TYXNEWVVVFILES, 0);
    // The second font section is walked only when the first did not stop.
    if (!stopped_)
        WalkSection(SECTION_TYXNEWQCQDFONTS, 0);

    // The type manager's own installer takes no road: the multi-axis fonts are registered.
    TyxStep steps[TYX_STEP_MAX] = {TYX_STEP_INSTALL_FONTS};
    // With tyxRequested only the single preset step runs; otherwise the road's own list overwrites
    // the array and gives the count.
    int count = options_.tyxRequested ? 1 : TyxRoadSteps(road_, steps);
    action.road = TyxRoadName(road_);
    for (int i = 0; i < count && !stopped_; i++) {
        action.tyxStep = steps[i];
        PlanTyxStep(action);
    }
    // A stopped road keeps its begin mark but gets no end mark.
    if (!stopped_) {
        mark.kind = PLAN_MARK_TYX_END;
        Mark(mark);
    }
}

// Values for the type manager's settings keys; an unknown key gives an empty value, which
// PlanTyxSettings leaves out.
std::string Planner::SettingValue(const std::string& key) const
{
    std::string windows = directoryTexts_[DEST_WINDOWSDIR];
    if (key == "Private")
        return "on";
    // The type manager ran during the options step only when it is loaded.
    if (key == "TyxIcon")
        return options_.typeManager == PLAN_TYX_LOADED ? "on" : "off";
    if (key == "TmpDir") {
        std::string temp = options_.tempDirectory;
        // A trailing backslash is dropped except at a drive root: "C:\TEMP\" becomes "C:\TEMP",
        // "C:\" stays.
        if (temp.size() > 1 && temp.back() == '\\' && temp[temp.size() - 2] != ':')
            temp.pop_back();
        return temp;
    }
    if (key == "TmpCount")
        return "0";
    if (key == "QLCDir") {
        if (!windows.empty() && windows.back() == '\\')
            windows.pop_back();
        return windows;
    }
    if (key == "LanguageCode") {
        const char* code = LanguageCodeFor(options_.language);
        // Empty when the chosen language needs no code beside a fresh WIN.INI's language, so no
        // line is written.
        return TyxLanguageCodeNeeded(WINDOWS_LANGUAGE, code) ? code : "";
    }
    if (key == "TYX")
        return "off";
    if (key == "FontCache")
        return "256";
    return "";
}

void Planner::MergeTemplate(PlanAction* merge)
{
    char value[SCRIPT_VALUE_SIZE] = "";
    // The template is always taken from entry "1" of the configuration section.
    sources_.script.read(sources_.script.context, ScriptSectionNames[SECTION_TYXCNFFILE], "1",
                         value, sizeof value);
    FileEntry entry;
    char member[SCRIPT_LANGUAGE_VALUE_SIZE];
    std::string text;
    // The comma expression derives the member name first and then tests for a content source, so a
    // null source gives the same problem as an unreadable member.
    if (!ParseFileEntry(value, &entry) ||
        (MemberName(entry.fileName, entry.packing, member, sizeof member), !sources_.content) ||
        !sources_.content(member, entry.packing, &text)) {
        merge->problem = "the configuration template cannot be read; its settings are not shown";
        return;
    }
    // A machine without TYX.INI keeps no FontCache or SynonymPSBegin of its own.
    merge->settings = TyxTemplateSettings(text, merge->file, merge->fullRoad);
}

bool Planner::Run(std::string* error)
{
    Plan& plan = *plan_;
    plan.product = Read(SCRIPT_OPTIONS, "Product");
    plan.market = Read(SCRIPT_OPTIONS, "Market");
    plan.viewerVersion = Read(SCRIPT_OPTIONS, "ViewerVersion");
    plan.version = Read(SCRIPT_OPTIONS, "Version");
    plan.language.number = options_.language;
    plan.language.name = InstalledLanguageName(options_.language);
    // The display name comes from the setup's own strings (the empty member, stored); a language
    // with no display string number gets none.
    if (unsigned number = (unsigned)LanguageDisplayString(options_.language))
        if (sources_.string)
            sources_.string("", PACKING_STORED, number, &plan.language.display);
    plan.name = options_.name;
    plan.organisation = options_.organisation;

    // The library must be found before the destination, whose default directory may come from it.
    FindLanguageLibrary();
    if (!ChooseDestination(error))
        return false;

    // A negative components option means the selection the destination dialog starts with.
    unsigned selection = options_.components >= 0 ? (unsigned)options_.components
                                                  : DestinationDialogSelection(StartSelection());
    plan.components = selection;
    int32_t sizes[SIZE_SLOT_COUNT];
    ComputeSectionSizesFrom(&sources_.script, InstalledLanguageName(options_.language), sizes);
    plan.requiredKb = RequiredKilobytesFor(selection, sizes);
    plan.freeKb = options_.freeKb;
    plan.spaceShort = SpaceLooksShort(plan.requiredKb, options_.freeKb);

    // The whole directory table is filled, and its text pointers set, before any step reads it.
    directories_[DEST_WINDOWSDIR] = options_.windowsDirectory;
    directories_[DEST_WINDOWSSYSDIR] = options_.systemDirectory;
    directories_[DEST_CHOSEN] = plan.destination;
    directories_[DEST_PFB_DIR] = options_.pfbDirectory;
    directories_[DEST_PFM_DIR] = options_.pfmDirectory;
    directories_[DEST_TEMP_DIR] = options_.tempDirectory;
    for (int i = 0; i < DEST_RELATIVE; i++)
        directoryTexts_[i] = directories_[i].c_str();
    if (AsksPersonalization(selection))
        for (int id = 0; id < SECTION_COUNT; id++)
            personalizedFile_[id] =
                SetupRuleString(PersonalizedFileString(id, plan.viewerVersion.c_str()));

    const int printDriverAbsent = ScriptSectionAbsent(&sources_.script, SECTION_PRINTDRV);
    const int searchAbsent = ScriptSectionAbsent(&sources_.script, SECTION_SRCHPLUGIN);
    // Each pass starts with a pass mark; the steps for the selection come from the installer's
    // rules for that pass.
    for (int pass = 0; pass < 2; pass++) {
        pass_ = pass;
        InstallStep steps[INSTALL_STEP_MAX];
        int count = InstallPassSteps(selection, printDriverAbsent, searchAbsent, pass, steps);
        PlanMark clear;
        clear.kind = PLAN_MARK_PASS;
        Mark(clear);
        for (int i = 0; i < count; i++) {
            const InstallStep& step = steps[i];
            switch (step.kind) {
            case STEP_SECTION: {
                size_t first = plan.actions.size();
                WalkSection(step.section, step.sectionPass);
                // The optional modules take both their passes in the run's second one.
                for (size_t a = first; a < plan.actions.size(); a++)
                    plan.actions[a].pass = pass;
                break;
            }
            case STEP_PROGMAN_ITEM: PlanProgmanItem(step.item); break;
            case STEP_ASSOCIATION: PlanAssociation(); break;
            case STEP_TYPE_MANAGER: {
                size_t first = plan.actions.size();
                PlanTypeManager(step.sectionPass);
                for (size_t a = first; a < plan.actions.size(); a++)
                    plan.actions[a].pass = pass;
                break;
            }
            }
            // A stopped plan is still a finished plan: Run returns true, and only a refused
            // destination gives false.
            if (stopped_)
                return true;
            clear.kind = PLAN_MARK_CLEAR_STATUS;
            if (step.clearsStatus)
                Mark(clear);
        }
    }
    return true;
}

}  // namespace

// Builds a file action from one parsed entry: member name, upper-case target, directory rule and
// the checks the installer makes before copying.
PlanAction PlanFileEntry(const FileEntry& entry, const char* installedName,
                         const char* const directories[DEST_RELATIVE], bool networkNode)
{
    PlanAction action;
    action.kind = PLAN_FILE;
    action.fileName = entry.fileName;
    action.installedName = installedName;
    action.packing = entry.packing;
    char member[SCRIPT_LANGUAGE_VALUE_SIZE], directory[PATH_SIZE], target[PATH_SIZE];
    MemberName(entry.fileName, entry.packing, member, sizeof member);
    action.member = member;
    int token = ResolveDestinationText(entry.destination, directories, directory, sizeof directory);
    // JOIN_CUT cuts a target that does not fit rather than refusing it, and the lost fit marks the
    // name refused.
    int fits = JoinPath(target, sizeof target, directory, installedName, JOIN_CUT);
    action.target = Upper(target);
    action.directory = directory;
    action.directoryRule = DirectoryRule(token);
    action.disk = entry.disk;
    action.entrySize = entry.size;
    action.nameRefused = !fits || !IsPlainFileName(installedName);
    // A refused directory is reported in preference to a refused name; either problem makes the
    // file stop.
    if (token < 0)
        action.problem = "the directory cannot be made";
    else if (action.nameRefused)
        action.problem = "not a plain file name";
    action.stops = !action.problem.empty();
    action.replaceQuestion = TokenAsksReplace(token);
    // Only a network node, and only for the system directory, checks a file there.
    action.networkCheck = networkNode && token == DEST_WINDOWSSYSDIR;
    return action;
}

PlanAction PlanProgmanItem(int which, const char* destination, const char* windowsDirectory,
                           const char* group, const PlanLibraryString& libraryString,
                           bool* readable)
{
    PlanAction action;
    action.kind = PLAN_PROGMAN;
    action.pass = 1;
    std::string title, readme;
    *readable =
        libraryString(which == PROGMAN_README_ITEM ? IDS_ITEM_README : IDS_ITEM_PROGRAM, &title) &&
        (which != PROGMAN_README_ITEM || libraryString(IDS_README_PATH, &readme));
    ProgmanItem item;
    ProgmanDescribeItem(which, destination, windowsDirectory, SetupRuleString(IDS_VIEWER_EXE),
                        title.c_str(), readme.c_str(), group, &item);
    action.title = item.title;
    action.group = item.group;
    for (int i = 0; i < PROGMAN_COMMAND_COUNT; i++) {
        char command[PROGMAN_COMMAND_SIZE];
        // One command that cannot be formatted clears all of them, so an item is added whole or
        // with no commands.
        if (!ProgmanFormatCommand(&item, i, command, sizeof command)) {
            action.commands.clear();
            action.problem = "a name holds a double quote; the item is not added";
            break;
        }
        action.commands.push_back(command);
    }
    return action;
}

PlanAction PlanAssociationAction(const char* destination, const char* windowsDirectory)
{
    PlanAction action;
    action.kind = PLAN_ASSOCIATION;
    action.pass = 1;
    action.file = Join(windowsDirectory, "WIN.INI");
    action.iniSection = SetupRuleString(IDS_ASSOC_SECTION);
    action.key = SetupRuleString(IDS_ASSOC_KEY);
    char value[PATH_SIZE];
    AssociationValue(destination, SetupRuleString(IDS_VIEWER_EXE),
                     SetupRuleString(IDS_ASSOC_ARGUMENT), value, sizeof value);
    action.value = value;
    return action;
}

// Decodes DOS packed date and time: year since 1980 in bits 9-15, month in bits 5-8, day in bits
// 0-4; hours in bits 11-15, minutes in bits 5-10, seconds halved in bits 0-4. A time of 0x6000
// gives "12:00:00"; a zero date prints year 1980 with month and day 00.
std::string PlanDosDateText(uint16_t date, uint16_t time)
{
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
             (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

// Splits the patched registration text into lines, trims trailing CR and spaces, skips blank lines
// and the first non-blank line as the header, then splits each line at " = ": "A\B = C" gives key
// "A\B" and value "C", while a line without the separator becomes a key with an empty value.
std::vector<PlanRegistryEntry> PlanRegistryEntries(const std::string& text)
{
    std::vector<PlanRegistryEntry> entries;
    size_t at = 0;
    bool header = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        if (header) {  // "REGEDIT"
            header = false;
            continue;
        }
        size_t equals = line.find(" = ");
        PlanRegistryEntry entry;
        entry.key = line.substr(0, equals);
        if (equals != std::string::npos)
            entry.value = line.substr(equals + 3);
        entries.push_back(entry);
    }
    return entries;
}

// Resets the plan so nothing of an earlier one remains; false comes with the error only when the
// destination is refused.
bool BuildPlan(const PlanSources& sources, const PlanOptions& options, Plan* plan,
               std::string* error)
{
    *plan = Plan();
    Planner planner(sources, options, plan);
    return planner.Run(error);
}
