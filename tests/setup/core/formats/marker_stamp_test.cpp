// Stamping the personalization marker fields of a program file, on real files through the
// file port: padding, which fields get which text, and fields cut by a chunk's end.
#include "port/file_port.h"
#include "setup/core/formats/marker_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kName = std::string("(") + NAME_MARKER;
const std::string kOrganisation = std::string("(") + ORGANISATION_MARKER;

std::string Padded(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

class StampTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/stamptest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/FILE.BIN";
    }
    void TearDown() override
    {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }

    // The file's bytes after stamping it with the two texts (cut to the dialog's 28
    // characters); fields and chunks receive the count of fields written and of chunks read.
    std::string Stamped(const std::string& content, const char* name, const char* organisation,
                        int* fields = nullptr, int* chunks = nullptr)
    {
        std::ofstream(path_, std::ios::binary) << content;
        char nameField[MARKER_FIELD_SIZE], organisationField[MARKER_FIELD_SIZE];
        PadMarkerField(name, 28, nameField);
        PadMarkerField(organisation, 28, organisationField);
        PortHandle h = PortOpenReadWrite((dir_ + "\\FILE.BIN").c_str());
        EXPECT_NE(h, PORT_NO_HANDLE);
        std::vector<uint8_t> buffer(STAMP_CHUNK_SIZE);
        int count = 0;
        int n = StampMarkerFields(
            h, buffer.data(), nameField, organisationField, [](void* c) { ++*(int*)c; }, &count);
        PortClose(h);
        if (fields)
            *fields = n;
        if (chunks)
            *chunks = count;
        std::ostringstream out;
        out << std::ifstream(path_, std::ios::binary).rdbuf();
        return out.str();
    }

    std::string dir_, path_;
};

TEST_F(StampTest, FillsFieldsPaddedWithBlanks)
{
    std::string content = "head" + kName + "mid" + kOrganisation + "tail";
    int fields = 0;
    std::string out = Stamped(content, "Marie Dupont!", " ", &fields);
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(out, "head(" + Padded("Marie Dupont!") + "mid(" + Padded("") + "tail");

    // Texts are cut to the dialog's 28 characters; nothing spills past a field.
    out = Stamped(content, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "x");
    EXPECT_EQ(out,
              "head(" + Padded("ABCDEFGHIJKLMNOPQRSTUVWXYZ01") + "mid(" + Padded("x") + "tail");
    EXPECT_EQ(out.size(), content.size());
}

TEST_F(StampTest, NameOnceOrganisationEverywhere)
{
    struct Case {
        const char* what;
        std::string content, expected;
        int fields;
    } cases[] = {
        {"name twice, organisation twice",
         kName + "." + kName + "." + kOrganisation + "." + kOrganisation,
         "(" + Padded("N") + "." + kName + ".(" + Padded("O") + ".(" + Padded("O"), 3},
        {"organisation right behind the name field", "x" + kName + ORGANISATION_MARKER + "y",
         "x(" + Padded("N") + Padded("O") + "y", 2},
        {"organisation behind an unstamped second name field", kName + kName + ORGANISATION_MARKER,
         "(" + Padded("N") + kName + ORGANISATION_MARKER, 1},
        {"no parenthesis, no field", std::string(NAME_MARKER) + ORGANISATION_MARKER,
         std::string(NAME_MARKER) + ORGANISATION_MARKER, 0},
        {"field ends the file", "abc" + kOrganisation, "abc(" + Padded("O"), 1},
        {"field cut by the end of the file", "abc" + kOrganisation.substr(0, 40),
         "abc" + kOrganisation.substr(0, 40), 0},
        {"no marker", "plain program file bytes", "plain program file bytes", 0},
        {"empty file", "", "", 0},
    };
    for (const Case& c : cases) {
        int fields = -1;
        EXPECT_EQ(Stamped(c.content, "N", "O", &fields), c.expected) << c.what;
        EXPECT_EQ(fields, c.fields) << c.what;
    }
}

TEST_F(StampTest, FindsFieldsAcrossChunkBoundaries)
{
    // A name field starting 20 bytes before the end of the first 16384-byte chunk, an
    // organisation field whose parenthesis is the second chunk's last byte (chunks start
    // at 0, 16344 and 32688), and one inside the third chunk.
    std::string content(40000, 'z');
    content.replace(16364, 41, kName);
    content.replace(32727, 41, kOrganisation);
    content.replace(39000, 41, kOrganisation);
    ASSERT_EQ(content.size(), 40000u);

    std::string expected = content;
    expected.replace(16365, 40, Padded("Name"));
    expected.replace(32728, 40, Padded("Org"));
    expected.replace(39001, 40, Padded("Org"));
    int fields = 0, chunks = 0;
    std::string out = Stamped(content, "Name", "Org", &fields, &chunks);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(fields, 3);
    EXPECT_EQ(chunks, 3);  // the third is short, so the scan ends there

    // A name field whose parenthesis lies 41 to 80 bytes before the end of the first chunk,
    // with an organisation marker right behind it that the chunk cannot hold whole.
    for (size_t before : {41, 60, 80}) {
        std::string filler(STAMP_CHUNK_SIZE - before, 'z');
        std::string field = kName + ORGANISATION_MARKER + "zzzz";
        expected = filler + "(" + Padded("Name") + Padded("Org") + "zzzz";
        EXPECT_EQ(Stamped(filler + field + filler, "Name", "Org", &fields), expected + filler)
            << before;
        EXPECT_EQ(fields, 2) << before;
    }

    // A file of exactly one chunk ends with the 40-byte rest, which is not scanned again.
    Stamped(std::string(16384, 'z'), "N", "O", &fields, &chunks);
    EXPECT_EQ(chunks, 1);
}

}  // namespace

// A file without a marker is no failure: nothing is written and nothing is wrong. A read or
// a write that fails is one, and the file is then reported as not stamped.
TEST_F(StampTest, OnlyAFailedReadOrWriteIsAFailure)
{
    int fields = -2;
    EXPECT_EQ(Stamped("a program without fields", "N", "O", &fields), "a program without fields");
    EXPECT_EQ(fields, 0);
    EXPECT_EQ(Stamped("", "N", "O", &fields), "");
    EXPECT_EQ(fields, 0);

    char name[MARKER_FIELD_SIZE], organisation[MARKER_FIELD_SIZE];
    PadMarkerField("N", 28, name);
    PadMarkerField("O", 28, organisation);
    std::vector<uint8_t> buffer(STAMP_CHUNK_SIZE);
    std::ofstream(path_, std::ios::binary) << "head" + kName + "tail";
    struct {
        const char* what;
        PortHandle handle;
    } cases[] = {
        {"a file open only for reading cannot take the field",
         PortOpenRead((dir_ + "\\FILE.BIN").c_str())},
        {"a folder cannot be read", PortOpenRead(dir_.c_str())},
    };
    for (auto& c : cases) {
        ASSERT_NE(c.handle, PORT_NO_HANDLE) << c.what;
        EXPECT_EQ(StampMarkerFields(c.handle, buffer.data(), name, organisation, nullptr, nullptr),
                  -1)
            << c.what;
        PortClose(c.handle);
    }
}
