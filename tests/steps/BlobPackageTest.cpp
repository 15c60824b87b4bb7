// Blob steps up to the database: the descriptor's reading and the package's checks.
#include "runner/steps/cBlobExecutor.h"

#include "platform/core/Error.h"
#include "platform/xml/Error.h"
#include "tools/package/PatchPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Holds one table element, the data entry its value names, the update block built from it, and the
// expected type code.
struct UpdateCase {
    const char* title;
    const char* xml;
    const char* dataEntry;
    const char* blockText;
    int typeCode;
};

class BuildUpdateCases : public ::testing::TestWithParam<UpdateCase> {};

// BuildUpdate works on the parsed element alone, without a session.
TEST_P(BuildUpdateCases, ReadsTheTableElement) {
    const auto document = pr::xml::Document::Parse(GetParam().xml);
    const TrBlobUpdate update = TcBlobExecutor::BuildUpdate(document.Root());
    EXPECT_EQ(update.DataEntry, GetParam().dataEntry);
    EXPECT_EQ(update.BlockText, GetParam().blockText);
    EXPECT_EQ(update.TypeCode, GetParam().typeCode);
}

// The cases show the rules: key values keep their spaces, a later blob_field replaces an earlier
// one, field_type matches clob in any case and any other type means blob, key fields without plain
// text are skipped, and with no keys the where clause stays empty. Block lines end in a bare "\r",
// and an element with no children yields an empty entry and an empty block.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildUpdateCases,
    ::testing::Values(
        UpdateCase{"one_key",
                   "<table table_name=\"T\"><key_field field=\"K\">v</key_field>"
                   "<blob_field field=\"C\">n</blob_field></table>",
                   "n.vbv", "begin\r  update T\r  set    C = :blob_field\r  where  K = 'v';\rend;",
                   kBlobTypeCode},
        UpdateCase{"two_keys_value_kept_as_written",
                   "<table table_name=\"T\"><key_field field=\"K\">v</key_field>"
                   "<blob_field field=\"C\">n</blob_field>"
                   "<key_field field=\"L\"> w </key_field></table>",
                   "n.vbv",
                   "begin\r  update T\r  set    C = :blob_field\r  where  K = 'v' and L = ' w ';"
                   "\rend;",
                   kBlobTypeCode},
        UpdateCase{"clob_in_any_case_later_blob_field_wins",
                   "<table table_name=\"T\"><field_type>cLoB</field_type>"
                   "<blob_field field=\"A\">first</blob_field>"
                   "<blob_field field=\"C\">second</blob_field></table>",
                   "second.vbv", "begin\r  update T\r  set    C = :blob_field\r  where  ;\rend;",
                   kClobTypeCode},
        UpdateCase{"other_type_is_binary",
                   "<table table_name=\"T\"><field_type>BLOB</field_type>"
                   "<blob_field field=\"C\">n</blob_field></table>",
                   "n.vbv", "begin\r  update T\r  set    C = :blob_field\r  where  ;\rend;",
                   kBlobTypeCode},
        UpdateCase{"non_text_children_skipped",
                   "<table table_name=\"T\"><key_field field=\"K\"><x>1</x></key_field>"
                   "<key_field field=\"E\"/>"
                   "<blob_field field=\"C\">n</blob_field></table>",
                   "n.vbv", "begin\r  update T\r  set    C = :blob_field\r  where  ;\rend;",
                   kBlobTypeCode},
        UpdateCase{"no_children", "<table table_name=\"T\"/>", "", "", kBlobTypeCode}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(BlobUpdate, StatementBindsEveryValue) {
    const auto document = pr::xml::Document::Parse(
        "<table table_name=\"T\"><key_field field=\"K\">it's</key_field>"
        "<key_field field=\"L\">w</key_field><blob_field field=\"C\">n</blob_field></table>");
    const TrBlobUpdate update = TcBlobExecutor::BuildUpdate(document.Root());
    // The executed statement binds each key as :key_1, :key_2 in document order instead of writing
    // the value into the text.
    EXPECT_EQ(TcBlobExecutor::UpdateStatement(update),
              "update T set C = :blob_field where K = :key_1 and L = :key_2");
    // The logged form turns each "\r" into "\r\n", ends with one more, and shows the key values
    // quoted with the apostrophe doubled.
    EXPECT_EQ(TcBlobExecutor::LoggedBlockText(update.BlockText),
              "begin\r\n  update T\r\n  set    C = :blob_field\r\n"
              "  where  K = 'it''s' and L = 'w';\r\nend;\r\n");
}

using patchpackage::BuildPlainZip;

struct PackageCase {
    const char* title;
    std::string bytes;
    const char* message; // the error's message starts with it; empty: no error
};

class BlobPackageCases : public ::testing::TestWithParam<PackageCase> {
  protected:
    // Releasing the shared script before and after each case keeps one case's logs out of the
    // next.
    void SetUp() override { ReleaseOraScript(); }
    void TearDown() override { ReleaseOraScript(); }
};

TEST_P(BlobPackageCases, EndsTheRunWithAClearMessage) {
    auto executor = CreateExecutor<TcBlobExecutor>();
    TMemoryStream stream{GetParam().bytes};
    const std::string expected = GetParam().message;
    try {
        // Only no_tables is expected to return here; every other case must throw a pr::Error whose
        // message starts with its text, which rfind at position 0 checks.
        EXPECT_TRUE(executor->Execute({&stream, "Upd1\\p.bfb"}));
        EXPECT_EQ(expected, "");
    } catch (const pr::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
        EXPECT_NE(expected, "");
    }
    // Whether the step succeeded or failed, nothing was executed or logged as a server error.
    EXPECT_TRUE(GetOraScript().ErrLog.empty());
    EXPECT_TRUE(GetOraScript().ExecLog.empty());
}

// Descriptors are found by the .xml extension in any case and in any folder, so sub/B.XML counts
// as a second descriptor, while xml/n.txt, which is only inside a folder named xml, does not
// count. An empty step is reported as a broken zip.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlobPackageCases,
    ::testing::Values(
        PackageCase{"not_a_zip", "plain text, no archive",
                    "Пакет даних \"Upd1\\p.bfb\" не є zip-архівом або пошкоджений: "},
        PackageCase{"empty_step", "",
                    "Пакет даних \"Upd1\\p.bfb\" не є zip-архівом або пошкоджений: "},
        PackageCase{"no_descriptor", BuildPlainZip({{"n.vbv", "x"}, {"xml/n.txt", "x"}}),
                    "Пакет даних \"Upd1\\p.bfb\" не містить опису (файлу .xml)"},
        PackageCase{"two_descriptors", BuildPlainZip({{"a.xml", "<b/>"}, {"sub/B.XML", "<b/>"}}),
                    "Пакет даних \"Upd1\\p.bfb\" містить більше одного опису (файлу .xml)"},
        PackageCase{"descriptor_not_well_formed", BuildPlainZip({{"a.xml", "<b><table>"}}), "XML"},
        PackageCase{"no_tables", BuildPlainZip({{"d/descr.Xml", "<b><other/>text</b>"}}), ""}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(BlobExecutor, TextStepIsLeftAlone) {
    ReleaseOraScript();
    auto executor = CreateExecutor<TcBlobExecutor>();
    // A step given as a TStringStream succeeds and logs no error, although its text is not a
    // package.
    TStringStream text{"not a package"};
    EXPECT_TRUE(executor->Execute({&text, "Upd1\\p.bfb"}));
    EXPECT_TRUE(GetOraScript().ErrLog.empty());
    ReleaseOraScript();
}

} // namespace
