// The cached-updates data set against the server: fields and their types, finding rows, the
// cached changes and their apply through the given statements or by row identity.
#include "tests/db/DbTest.h"

#include "platform/core/Error.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetBatch.h"
#include "platform/db/Error.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using pr::db::Bytes;
using pr::db::DataSet;
using pr::db::FieldDef;
using pr::db::FieldType;
using pr::db::Value;

namespace {

// Table item has one column of each kind the data set maps, item_put inserts a row or, on a taken
// id, updates it, and two committed rows, OLD and OTHER, start every test.
class DataSetTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // Parameters of many types, and a procedure that takes them by name, as an application
        // declares its own.
        session.Execute("create table item (id varchar(12) primary key, qty integer not null, "
                        "price numeric, due timestamp, note text, data bytea, code varchar(5))");
        session.Execute("create procedure item_put(i_id varchar, i_qty integer, i_price numeric, "
                        "i_due timestamp, i_note text, i_data bytea) language sql as $$ "
                        "insert into item (id, qty, price, due, note, data) "
                        "values (i_id, i_qty, i_price, i_due, i_note, i_data) "
                        "on conflict (id) do update set qty = i_qty, price = i_price, due = i_due, "
                        "note = i_note, data = i_data $$");
        // Codes 'a' and 'b' let tests see whether an apply touched these rows.
        session.Execute(
            "insert into item (id, qty, code) values ('OLD', 1, 'a'), ('OTHER', 2, 'b')");
        // Committed, so the rows are visible outside session and each test's own work starts after
        // them.
        session.Commit();
    }

    // Reads through db.Admin() rather than session, so tests commit before calling it; due comes
    // back as text, data as hex and nulls as empty optionals, ordered by id so OLD precedes OTHER.
    std::vector<std::vector<std::optional<std::string>>> Items() {
        return db.Admin().Rows("select id, qty, price, to_char(due, 'yyyy-mm-dd hh24:mi:ss'), "
                               "note, encode(data, 'hex'), code from item order by id");
    }
};

TEST_F(DataSetTest, FieldsComeFromTheQueryUnlessDeclared) {
    DataSet items(session);
    // The query also selects ctid, yet only the seven table columns appear in Fields.
    items.SetSQL("select i.*, i.ctid from item i where i.id = :id");
    items.DeclareVariable("id", pr::db::VariableType::String);
    items.SetVariable("id", "OLD");
    items.Open();
    std::vector<std::pair<std::string, FieldType>> fields;
    for (const FieldDef& f : items.Fields())
        fields.emplace_back(f.name, f.type);
    // The types map varchar to Text, integer to Integer, numeric to Float, timestamp to DateTime,
    // text to TextLob and bytea to BinaryLob.
    EXPECT_EQ(fields,
              (std::vector<std::pair<std::string, FieldType>>{{"id", FieldType::Text},
                                                              {"qty", FieldType::Integer},
                                                              {"price", FieldType::Float},
                                                              {"due", FieldType::DateTime},
                                                              {"note", FieldType::TextLob},
                                                              {"data", FieldType::BinaryLob},
                                                              {"code", FieldType::Text}}));
    // Field lookup ignores letter case, and a varchar field keeps its declared length, 5 for code.
    EXPECT_EQ(items.FindField("CODE")->size, 5u);
    // The variable bound to OLD limits the open to one row.
    EXPECT_EQ(items.RecordCount(), 1);

    DataSet declared(session);
    declared.SetSQL("select i.* from item i");
    // Declaring a field limits Fields to the declared ones though the query selects every column,
    // and Locate with Value(2) still finds OTHER in the Float field.
    declared.DeclareField({"QTY", FieldType::Float, 0, true});
    declared.Open();
    ASSERT_EQ(declared.Fields().size(), 1u);
    ASSERT_TRUE(declared.Locate("qty", Value(2)));
    EXPECT_EQ(declared.FieldValue("Qty"), Value(2));
}

TEST_F(DataSetTest, AppliesCachedChangesThroughTheStatementsWithFieldsBoundByName) {
    DataSet items(session);
    items.SetSQL("select i.*, i.ctid from item i");
    items.SetKeyField("ID");
    // Names in any letter case and more than once; values untyped, read as the procedure's types.
    items.SetInsertSQL({"call item_put(i_id => :ID, i_qty => :qty, i_price => :Price, "
                        "i_due => :due, i_note => :note, i_data => :data)"});
    // The :qty + 100 shows the statement runs as written: with qty set to 5, OLD ends at 105.
    items.SetUpdateSQL({"update item set qty = :qty + 100 where id = :ID and :Id <> 'x'"});
    items.Open();

    items.Insert();
    items.SetFieldText("ID", "NEW");
    items.SetFieldText("QTY", "7");
    // A decimal comma and a day-first date are read as the program's locale writes them, ending as
    // 12.5 and 2024-02-29.
    items.SetFieldText("PRICE", "12,5");
    items.SetFieldText("DUE", "29.02.2024 23:59:01");
    items.SetFieldText("NOTE", "ab");
    // Bytes including zero and a quote character reach the server intact, read back as hex 00ff27.
    items.SetFieldValue("DATA", Bytes{0x00, 0xFF, 0x27});
    items.Post();
    ASSERT_TRUE(items.Locate("id", "OLD"));
    items.Edit();
    items.SetFieldValue("qty", 5);
    items.Post();
    EXPECT_TRUE(items.UpdatesPending());

    // Both the insert and the update go out; NEW's code stays null because item_put does not set
    // it, and OLD's stays 'a' because the update sets only qty.
    pr::db::ApplyUpdates(session, {&items});
    EXPECT_FALSE(items.UpdatesPending());
    session.Commit();
    EXPECT_EQ(Items(), (std::vector<std::vector<std::optional<std::string>>>{
                           {"NEW", "7", "12.5", "2024-02-29 23:59:01", "ab", "00ff27", {}},
                           {"OLD", "105", {}, {}, {}, {}, "a"},
                           {"OTHER", "2", {}, {}, {}, {}, "b"}}));

    // Applied rows are not sent again.
    pr::db::ApplyUpdates(session, {&items});
    // Had the rows been sent again, OLD's qty would read 205.
    session.Commit();
    EXPECT_EQ(Items()[1][1], "105");
}

TEST_F(DataSetTest, WithoutUpdateStatementsAChangedRowIsUpdatedByItsIdentity) {
    DataSet items(session);
    items.SetSQL("select i.*, i.ctid from item i");
    // With no update statements, a changed row is written to this table, found by the row identity
    // the query selects.
    items.SetUpdatingTable("item");
    items.Open();
    for (const char* code : {"x", "y"}) { // the second update finds the row the first moved
        ASSERT_TRUE(items.Locate("ID", "OLD"));
        items.Edit();
        items.SetFieldValue("code", code);
        items.Post();
        pr::db::ApplyUpdates(session, {&items});
    }
    session.Commit();
    // OLD, first by id, holds the second code with qty still 1, and OTHER is untouched.
    EXPECT_EQ(Items()[0][6], "y");
    EXPECT_EQ(Items()[0][1], "1");
    EXPECT_EQ(Items()[1][6], "b");

    // A row that is gone is a failure, not a silent nothing.
    db.Admin().Exec("delete from item where id = 'OTHER'");
    ASSERT_TRUE(items.Locate("ID", "OTHER"));
    items.Edit();
    items.SetFieldValue("code", "z");
    EXPECT_THROW(pr::db::ApplyUpdates(session, {&items}), pr::db::Error);
    // After the failure the change stays pending, so it can be applied again.
    EXPECT_TRUE(items.UpdatesPending());
}

TEST_F(DataSetTest, FetchByKeyReadsOnlyTheRowsOfTheKeysSearchedFor) {
    DataSet items(session);
    items.SetSQL("select i.*, i.ctid from item i");
    // The true argument makes the data set fetch by key: opening reads the fields but no rows.
    items.SetKeyField("ID", true);
    items.Open();
    EXPECT_EQ(items.RecordCount(), 0);
    EXPECT_EQ(items.Fields().size(), 7u);
    // Locating on the key fetches OTHER's row from the server; a key with no row answers false.
    EXPECT_TRUE(items.Locate("ID", "OTHER"));
    EXPECT_EQ(items.FieldValue("qty"), Value(2));
    EXPECT_FALSE(items.Locate("ID", "NONE"));
    // Other fields search only the rows already read, so OLD's qty 1 is not found though it is in
    // the table.
    EXPECT_FALSE(items.Locate("qty", Value(1))); // other fields search what was read
    EXPECT_EQ(items.RecordCount(), 1);

    // Read ahead with other data sets in one round trip, each key once, found or not.
    DataSet fresh(session), all(session);
    fresh.SetSQL("select i.*, i.ctid from item i");
    fresh.SetKeyField("ID", true);
    all.SetSQL("select i.id from item i");
    int statements = 0;
    session.SetDebugSink([&](const std::string&) { ++statements; });
    session.SetDebug(true);
    // fresh asks for one key that exists and one that does not; all has no key field, so it is
    // read whole.
    pr::db::ReadDataSets(session, {{&fresh, {"OLD", "NONE"}}, {&all}});
    EXPECT_EQ(statements, 3); // the fields, the keys' rows, the other data set
    EXPECT_EQ(fresh.RecordCount(), 1);
    EXPECT_EQ(all.RecordCount(), 2);
    EXPECT_TRUE(fresh.Locate("ID", "OLD"));
    EXPECT_FALSE(fresh.Locate("ID", "NONE"));
    // Locating both keys afterwards runs no statement, so NONE, already searched for, is not asked
    // for again.
    EXPECT_EQ(statements, 3);
}

TEST_F(DataSetTest, AFailedApplyRaisesTheFirstFailureAndUndoesTheWholeBatchOnly) {
    // Uncommitted work on session made before the apply; it must survive the apply's failure.
    session.Execute("insert into item (id, qty) values ('EARLIER', 1)"); // the caller's own work
    DataSet items(session);
    items.SetSQL("select i.* from item i");
    items.SetInsertSQL({"insert into item (id, qty) values (:id, :qty)"});
    items.Open();
    // OLD is already in the table, so the second insert breaks the primary key.
    for (const char* id : {"A1", "OLD", "A3"}) { // OLD is taken
        items.Insert();
        items.SetFieldValue("id", id);
        items.SetFieldValue("qty", 1);
        items.Post();
    }
    try {
        pr::db::ApplyUpdates(session, {&items});
        FAIL() << "the duplicate key went through";
    } catch (const pr::db::Error& e) {
        // 23505 is the standard SQLSTATE for a unique violation, the batch's first failure.
        EXPECT_EQ(e.SqlState(), "23505");
    }
    EXPECT_TRUE(items.UpdatesPending());
    // A1, sent before the failure, is gone while EARLIER stays, so only the batch was undone; read
    // on session because EARLIER is not committed.
    EXPECT_EQ(session.Execute("select string_agg(id, ',' order by id) from item").Get(0, 0),
              Value("EARLIER,OLD,OTHER"));
}

TEST_F(DataSetTest, PostRefusesANullRequiredFieldAndKeepsTheRowInEdit) {
    DataSet items(session);
    items.SetSQL("select i.id, i.qty from item i");
    items.DeclareField({"ID", FieldType::Text, 12, true});
    items.DeclareField({"QTY", FieldType::Integer, 0, true});
    items.Open();
    items.Insert();
    items.SetFieldValue("ID", "N");
    try {
        items.Post();
        FAIL() << "posted without QTY";
    } catch (const pr::Error& e) {
        EXPECT_STREQ(e.what(), "Field 'QTY' must have a value");
    }
    EXPECT_TRUE(items.Editing());
    // An integer text with surrounding blanks is accepted, and the row then posts.
    items.SetFieldText("QTY", " 3 ");
    items.Post();
    EXPECT_FALSE(items.Editing());
}

struct TextCase {
    const char* title;
    FieldType type;
    const char* text;
    std::optional<Value> expected; // none: the text is refused
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.title; }
};

class FieldText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FieldText, ConvertsAsTheProgramsLocaleWrites) {
    const TextCase& c = GetParam();
    // Size 0 and not required, so only the type decides the conversion.
    const FieldDef field{"F", c.type, 0, false};
    if (c.expected)
        EXPECT_EQ(pr::db::FieldValueFromText(field, c.text), *c.expected);
    else
        EXPECT_THROW(pr::db::FieldValueFromText(field, c.text), pr::Error);
}

// Empty text becomes a null value rather than 0, a date without time gets midnight, "1.2.2024"
// reads day first as 1 February, 29.02.2023 is refused as a day 2023 lacks, text keeps its blanks,
// and binary text becomes its bytes as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldText,
    ::testing::Values(TextCase{"empty_is_null", FieldType::Integer, "", Value()},
                      TextCase{"integer", FieldType::Integer, "-42", Value(-42)},
                      TextCase{"integer_refuses_fraction", FieldType::Integer, "1,5", std::nullopt},
                      TextCase{"decimal_comma", FieldType::Float, "1,25", Value(1.25)},
                      TextCase{"decimal_point", FieldType::Float, "-0.5", Value(-0.5)},
                      TextCase{"float_refuses_text", FieldType::Float, "abc", std::nullopt},
                      TextCase{"date", FieldType::DateTime, "1.2.2024",
                               Value("2024-02-01 00:00:00")},
                      TextCase{"date_time", FieldType::DateTime, "31.12.2023 23:05",
                               Value("2023-12-31 23:05:00")},
                      TextCase{"no_such_day", FieldType::DateTime, "29.02.2023", std::nullopt},
                      TextCase{"text_kept_with_blanks", FieldType::Text, " a=b ", Value(" a=b ")},
                      TextCase{"bytes", FieldType::BinaryLob, "ab", Value(Bytes{'a', 'b'})}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
