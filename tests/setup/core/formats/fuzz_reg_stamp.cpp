// Fuzz target: any bytes as a registration file to patch or as a program file to stamp
// with the personalization, on the in-memory file port. The first byte chooses which and
// how; a replacement text or the two personalization texts follow, the rest is the file.
// Beyond "no crash":
// - patching gives exactly the file with every placeholder replaced, left to right (its
//   length thus grows by the count of placeholders times the difference in length); on a
//   full disk it fails, having written no more than a beginning of that text, and the
//   source file is never touched;
// - stamping keeps the file's length, changes bytes only in 40-byte marker fields behind a
//   parenthesis (or right behind a stamped name field), writes the name into the first
//   name marker alone and the organisation into every organisation marker, also one right
//   behind the name field across a chunk's end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/file_port.h"
#include "port/file_port_memory.h"
#include "setup/core/formats/marker_stamp.h"
#include "setup/core/formats/reg_patch.h"
#include "tests/common/fuzz_input.h"

namespace {

const char kSource[] = "C:\\QUORREAD.REG";
const char kPatched[] = "C:\\~QUORTMP.REG";
const char kProgram[] = "C:\\QUORREAD.EXE";
constexpr int kPersonalizationChars = 28;  // what the dialog lets the user type

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "fuzz_reg_stamp: %s\n", what);
        abort();
    }
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to)
{
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size())
        out += text.substr(at, found - at) + to;
    return out + text.substr(at);
}

void FuzzPatch(uint8_t control, FuzzInput* in)
{
    std::string replacement = in->Text(in->Byte() % 64);
    std::string file((const char*)in->p, in->left);
    MemPortPutFile(kSource, file.data(), file.size());
    bool fullDisk = control & 2;
    if (fullDisk)
        MemPortSetCapacity(file.size() + in->Byte());
    int ok = PatchRegFile(kSource, kPatched, replacement.c_str());
    std::string want = ReplaceAll(file, REG_PLACEHOLDER, replacement);
    const std::vector<uint8_t>* out = MemPortFile(kPatched);
    Check(out != nullptr, "no patched file");
    std::string got(out->begin(), out->end());
    if (ok)
        Check(got == want, "the patched file is not the file with its placeholders replaced");
    else
        Check(fullDisk && want.compare(0, got.size(), got) == 0 && got.size() < want.size(),
              "a failed patch wrote something else than a beginning of the patched file");
    const std::vector<uint8_t>* source = MemPortFile(kSource);
    Check(source && std::string(source->begin(), source->end()) == file, "the source file changed");
}

bool Holds(const std::string& s, size_t at, const char* field)
{
    return at + MARKER_FIELD_SIZE <= s.size() &&
           s.compare(at, MARKER_FIELD_SIZE, field, MARKER_FIELD_SIZE) == 0;
}

void FuzzStamp(uint8_t control, FuzzInput* in)
{
    char name[MARKER_FIELD_SIZE], organisation[MARKER_FIELD_SIZE];
    PadMarkerField(in->Text(in->Byte() % 40).c_str(), kPersonalizationChars, name);
    PadMarkerField(in->Text(in->Byte() % 40).c_str(), kPersonalizationChars, organisation);
    std::string file((const char*)in->p, in->left);
    if (control & 2)  // the data lands across the boundary of the first two chunks
        file = std::string(STAMP_CHUNK_SIZE - 64 + (control >> 2) % 64, 'x') + file;
    MemPortPutFile(kProgram, file.data(), file.size());
    PortHandle h = PortOpenReadWrite(kProgram);
    Check(h != PORT_NO_HANDLE, "the program file does not open");
    std::vector<uint8_t> buffer(STAMP_CHUNK_SIZE);
    StampMarkerFields(h, buffer.data(), name, organisation, nullptr, nullptr);
    PortClose(h);
    const std::vector<uint8_t>* out = MemPortFile(kProgram);
    std::string got(out->begin(), out->end());
    Check(got.size() == file.size(), "stamping changed the file's length");

    // The fields that were written: a marker before, its text after.
    std::vector<bool> covered(file.size());
    std::vector<bool> nameAt(file.size() + 1);
    long firstName = -1;
    for (size_t f = 1; f + MARKER_FIELD_SIZE <= file.size(); f++) {
        bool isName = Holds(file, f, NAME_MARKER) && Holds(got, f, name);
        bool isOrganisation = Holds(file, f, ORGANISATION_MARKER) && Holds(got, f, organisation);
        if (!isName && !isOrganisation)
            continue;
        if (got.compare(f, MARKER_FIELD_SIZE, file, f, MARKER_FIELD_SIZE) == 0)
            continue;  // unchanged: the text equals the marker
        bool behindName = f > MARKER_FIELD_SIZE && nameAt[f - MARKER_FIELD_SIZE];
        Check(file[f - 1] == '(' || (isOrganisation && behindName),
              "a field was stamped without its parenthesis");
        if (isName) {
            Check(firstName < 0, "the name was stamped twice");
            firstName = (long)f;
            nameAt[f] = true;
        }
        for (size_t i = f; i < f + MARKER_FIELD_SIZE; i++)
            covered[i] = true;
    }
    for (size_t i = 0; i < file.size(); i++)
        Check(covered[i] || got[i] == file[i], "a byte outside the marker fields changed");
    bool nameDiffers = memcmp(name, NAME_MARKER, MARKER_FIELD_SIZE) != 0;
    bool organisationDiffers = memcmp(organisation, ORGANISATION_MARKER, MARKER_FIELD_SIZE) != 0;
    for (size_t p = 0; p + 1 + MARKER_FIELD_SIZE <= file.size(); p++) {
        if (file[p] != '(')
            continue;
        if (Holds(file, p + 1, NAME_MARKER) && nameDiffers)
            Check(firstName >= 0 && firstName <= (long)p + 1,
                  "the first name marker was not stamped");
        if (Holds(file, p + 1, ORGANISATION_MARKER) && organisationDiffers)
            Check(Holds(got, p + 1, organisation), "an organisation marker was not stamped");
    }
    if (firstName >= 0 && Holds(file, (size_t)firstName + MARKER_FIELD_SIZE, ORGANISATION_MARKER) &&
        organisationDiffers)
        Check(Holds(got, (size_t)firstName + MARKER_FIELD_SIZE, organisation),
              "an organisation marker right behind the name was not stamped");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    uint8_t control = in.Byte();
    MemPortReset();
    if (control & 1)
        FuzzStamp(control, &in);
    else
        FuzzPatch(control, &in);
    Check(MemPortOpenHandles() == 0, "a handle was left open");
    return 0;
}
