/*
 * Runs the blob step executor against a PostgreSQL test database. Each test zips a descriptor with
 * data entries, feeds it through a memory stream as one step, and checks the rows of pic, the
 * execution log and the error log. Each table element of the descriptor becomes an update of one
 * column, keyed by the listed fields, with the value read from a data entry. The run's work stays
 * in the open transaction, and Column commits it before reading through the admin connection.
 */
#include "runner/steps/cBlobExecutor.h"

#include "StepsDbTest.h"
#include "platform/text/Cp1251.h"
#include "tools/package/PatchPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using patchpackage::BuildPlainZip;

// Gives 512 bytes, every value from 0 to 255 twice, so a write that drops or alters any byte value
// is caught.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes + bytes;
}

// Produces lowercase hex, the form that encode(..., 'hex') gives, so byte 0x0f becomes "0f".
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

class BlobExecutorTest : public StepsDbTest {
  protected:
    void SetUp() override {
        StepsDbTest::SetUp();
        session().Execute("create table pic (id integer, code varchar(30), data bytea, body text)");
        // Row 3's code holds an apostrophe for the quoting test.
        session().Execute("insert into pic values (1, 'a', 'old', 'old'), (2, 'b', 'old', 'old'),"
                          " (3, 'O''Brien', 'old', 'old'), (4, 'x', 'old', 'old')");
        session().Commit();
        executor = CreateExecutor<TcBlobExecutor>();
    }

    // The step name is the one that error messages quote.
    bool Run(std::string package, const std::string& step = "Upd1.0.0.4\\080_pictures.bfb") {
        stream.Memory = std::move(package);
        return executor->Execute({&stream, step});
    }

    // The column of a row as the server holds it, after committing the run's work.
    std::string Column(const std::string& expression, int id) {
        session().Commit();
        // When Scalar has no value, the text "NULL" is returned instead.
        return db.Admin()
            .Scalar("select " + expression + " from pic where id = " + std::to_string(id))
            .value_or("NULL");
    }

    TMemoryStream stream;
    TcExecutorPtr executor;
};

TEST_F(BlobExecutorTest, WritesBinaryAndTextValuesByteForByte) {
    const std::string text = "Довідник \"тарифів\"\r\nline two\t'quoted'\n";
    const std::string descriptor = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<blobs>\n"
                                   "  <table table_name=\"pic\">\n"
                                   "    <key_field field=\"id\">1</key_field>\n"
                                   "    <key_field field=\"code\">a</key_field>\n"
                                   "    <blob_field field=\"data\">picture</blob_field>\n"
                                   "  </table>\n"
                                   "  <comment>not a table</comment>\n"
                                   "  <table table_name=\"pic\">\n"
                                   "    <key_field field=\"id\">2</key_field>\n"
                                   "    <field_type>clob</field_type>\n"
                                   "    <blob_field field=\"body\">Text</blob_field>\n"
                                   "  </table>\n"
                                   "  <table table_name=\"pic\">\n"
                                   "    <key_field field=\"id\">2</key_field>\n"
                                   "    <blob_field field=\"data\">picture</blob_field>\n"
                                   "  </table>\n"
                                   "  <table table_name=\"pic\">\n"
                                   "    <key_field field=\"id\">4</key_field>\n"
                                   "    <field_type>CLOB</field_type>\n"
                                   "    <blob_field field=\"body\">legacy</blob_field>\n"
                                   "  </table>\n"
                                   "</blobs>\n";
    const std::string legacy = pr::text::ToCp1251("Тариф №1");
    // Data entries are matched by name regardless of case and folder: "picture" finds
    // data/PICTURE.vbv and "Text" finds text.vbv.
    ASSERT_TRUE(Run(BuildPlainZip({{"descr.XML", descriptor},
                             {"data/PICTURE.vbv", AllBytes()},
                             {"text.vbv", text},
                             {"legacy.vbv", legacy}})));
    EXPECT_EQ(ErrLogText(), "");

    // Still in the run's open transaction.
    EXPECT_EQ(db.Admin().Scalar("select encode(data, 'escape') from pic where id = 1"), "old");
    EXPECT_EQ(Column("encode(data, 'hex')", 1), Hex(AllBytes()));
    EXPECT_EQ(Column("encode(data, 'hex')", 2), Hex(AllBytes()));
    EXPECT_EQ(Column("body", 2), text);
    // The legacy entry holds Cp1251 bytes, yet the column holds the same letters as the UTF-8
    // literal, while the UTF-8 text entry lands unchanged.
    EXPECT_EQ(Column("body", 4), "Тариф №1");
    // No table element names row 3, so it keeps its value.
    EXPECT_EQ(Column("encode(data, 'escape')", 3), "old");

    const auto& log = GetOraScript().ExecLog;
    // Each of the four table elements logs its block and a timing line, so 4 × 2 = 8 entries; the
    // comment element adds nothing.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], "begin\r\n  update pic\r\n  set    data = :blob_field\r\n"
                      "  where  id = '1' and code = 'a';\r\nend;\r\n");
    EXPECT_EQ(log[1], "Час виконання < 1 хвилини\r\n");
    EXPECT_EQ(log[2], "begin\r\n  update pic\r\n  set    body = :blob_field\r\n"
                      "  where  id = '2';\r\nend;\r\n");
}

TEST_F(BlobExecutorTest, KeyValuesCannotChangeTheStatement) {
    const std::string descriptor = "<b>"
                                   "<table table_name=\"pic\">"
                                   "<key_field field=\"code\">O'Brien</key_field>"
                                   "<blob_field field=\"data\">v</blob_field>"
                                   "</table>"
                                   "<table table_name=\"pic\">"
                                   "<key_field field=\"code\">x' or '1'='1</key_field>"
                                   "<blob_field field=\"data\">v</blob_field>"
                                   "</table>"
                                   "</b>";
    // Both table elements read the same entry, v.vbv.
    ASSERT_TRUE(Run(BuildPlainZip({{"d.xml", descriptor}, {"v.vbv", "new"}})));
    EXPECT_EQ(ErrLogText(), "");
    // The apostrophe key matches row 3 exactly. The second key is compared as one literal value,
    // so it matches no row, and rows 1, 2 and 4 stay old.
    EXPECT_EQ(Column("encode(data, 'escape')", 3), "new");
    for (int id : {1, 2, 4})
        EXPECT_EQ(Column("encode(data, 'escape')", id), "old") << id;
    // ExecLog[2] is the second table's block, because each block is followed by its timing line;
    // inside the quotes every apostrophe is doubled.
    EXPECT_EQ(GetOraScript().ExecLog[2], "begin\r\n  update pic\r\n  set    data = :blob_field\r\n"
                                         "  where  code = 'x'' or ''1''=''1';\r\nend;\r\n");
}

TEST_F(BlobExecutorTest, ServerErrorsAreLoggedAndLaterTablesStillRun) {
    const std::string descriptor = "<b>"
                                   "<table table_name=\"pic\">"
                                   "<key_field field=\"id\">1</key_field>"
                                   "<blob_field field=\"no_such_column\">v</blob_field>"
                                   "</table>"
                                   "<table table_name=\"pic\">"
                                   "<blob_field field=\"data\">v</blob_field>"
                                   "</table>"
                                   "<table table_name=\"pic\"/>"
                                   "<table table_name=\"pic\">"
                                   "<key_field field=\"id\">2</key_field>"
                                   "<blob_field field=\"data\">missing</blob_field>"
                                   "</table>"
                                   "</b>";
    // Run returns false when any table fails, yet it still handles every table.
    EXPECT_FALSE(Run(BuildPlainZip({{"d.xml", descriptor}, {"v.vbv", "new"}})));
    const auto& errors = GetOraScript().ErrLog;
    // Four tables give three errors: the unknown column, the update without a key (an empty where
    // clause, hence a syntax error), and the table with no fields. The fourth table's missing
    // entry is no error.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("column \"no_such_column\" of relation \"pic\" does not exist"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("syntax error"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[2], "Опис таблиці \"pic\" у пакеті даних \"Upd1.0.0.4\\080_pictures.bfb\" "
                         "не містить полів");
    // No data entry of that name: an empty value.
    EXPECT_EQ(Column("length(data)", 2), "0");
    // Row 1's failed update changed nothing.
    EXPECT_EQ(Column("encode(data, 'escape')", 1), "old");
}

} // namespace
