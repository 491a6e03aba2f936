// INI files as the programs under test see them, through the profile functions: Wine keeps
// some WIN.INI sections in the registry, so reading the file's text would miss them.
#include "tests/uidriver/driver/uidriver.h"

static const wchar_t kMissing[] = L"\x01(missing)\x01";

// FILE SECTION [KEY]: the value, or with no KEY the section's keys one per line.
int CmdProfileGet(const Options& o)
{
    const std::wstring& file = o.args[0];
    const wchar_t* section = o.args[1].c_str();
    const wchar_t* key = o.args.size() > 2 ? o.args[2].c_str() : nullptr;
    std::wstring buf(4096, L'\0');
    DWORD n;
    for (;;) {
        n = GetPrivateProfileStringW(section, key, kMissing, buf.data(), (DWORD)buf.size(),
                                     file.c_str());
        if (n < buf.size() - 2)
            break;  // else the value or key list may have been cut short
        buf.resize(buf.size() * 2);
    }
    buf.resize(n);
    if (buf == kMissing)
        return Fail(key ? L"no key " + o.args[2] + L" in [" + o.args[1] + L"] of " + file
                        : L"no section [" + o.args[1] + L"] in " + file);
    if (key) {
        Print(buf);
    } else {
        for (size_t i = 0; i < buf.size(); i += wcslen(buf.c_str() + i) + 1)
            Print(buf.c_str() + i);
    }
    return kOk;
}

int CmdProfileSet(const Options& o)
{
    if (!WritePrivateProfileStringW(o.args[1].c_str(), o.args[2].c_str(), o.args[3].c_str(),
                                    o.args[0].c_str()))
        return Fail(L"could not write " + o.args[0]);
    return kOk;
}

// FILE SECTION [KEY]: deletes the key, or with no KEY the whole section.
int CmdProfileDelete(const Options& o)
{
    const wchar_t* key = o.args.size() > 2 ? o.args[2].c_str() : nullptr;
    if (!WritePrivateProfileStringW(o.args[1].c_str(), key, nullptr, o.args[0].c_str()))
        return Fail(L"could not write " + o.args[0]);
    return kOk;
}
