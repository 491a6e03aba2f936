// setuppack build --image setup.exe --script UNPACK.INI --files DIR -o SETUP.EXE
// setuppack l FILE | t FILE | x FILE [-d DIR] [--raw] [NAME...]
#include <CLI/CLI.hpp>

#include "host_tool.h"
#include "setuppack.h"

int main(int argc, char** argv)
{
    CLI::App app{"Build, list, test and extract one-file installers", "setuppack"};
    app.require_subcommand(1);

    BuildOptions build;
    CLI::App* b = app.add_subcommand("build", "make a one-file installer");
    b->add_option("--image", build.image, "setup's program image")->required();
    b->add_option("--script", build.script, "the install script (UNPACK.INI)")->required();
    b->add_option("--files", build.files, "folder of the files the script names")->required();
    b->add_option("-o,--output", build.output, "the installer to write")->required();

    std::string file, dir = ".";
    bool raw = false;
    std::vector<std::string> names;
    CLI::App* l = app.add_subcommand("l", "list the payload's members");
    l->add_option("FILE", file, "installer or payload file")->required();
    CLI::App* t = app.add_subcommand("t", "read every member, exploding packed ones");
    t->add_option("FILE", file, "installer or payload file")->required();
    CLI::App* x = app.add_subcommand("x", "extract members");
    x->add_option("FILE", file, "installer or payload file")->required();
    x->add_option("-d,--dir", dir, "destination folder (default: current folder)");
    x->add_flag("--raw", raw, "keep members as stored: packed, under their member names");
    x->add_option("NAME", names, "members to extract (default: all)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? TOOL_OK : TOOL_USAGE;
    }
    if (b->parsed())
        return SetuppackBuild(build);
    if (l->parsed())
        return SetuppackList(file);
    if (t->parsed())
        return SetuppackTest(file);
    return SetuppackExtract(file, dir, raw, names);
}
