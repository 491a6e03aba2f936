#include "switches.h"

#include <CLI/CLI.hpp>

void AddExtractSwitches(CLI::App* extract, ExtractSwitches* s)
{
    extract->add_option("-d,--directory,--dir", s->dir, "Destination folder (default: .)");
    CLI::Option* p =
        extract->add_flag("-p,--stdout", s->toStdout, "Write the members' data to standard output");
    if (CLI::Option* json = extract->get_option_no_throw("--json"))
        p->excludes(json);  // both would go to standard output
    extract->add_flag("--keep-both", s->keepBoth,
                      "A name taken earlier in the run gets a number (a~2.txt) instead of a "
                      "refusal");
    CLI::Option* o = extract->add_flag("-o,--overwrite", s->always,
                                       "Replace existing files, read-only ones too");
    extract
        ->add_flag("-n,--no-overwrite", s->never,
                   "Never replace an existing file (skip the member)")
        ->excludes(o);
}

OverwritePolicy PolicyOf(const ExtractSwitches& s)
{
    return s.always ? OVERWRITE_ALWAYS : s.never ? OVERWRITE_NEVER : OVERWRITE_REPLACE;
}
