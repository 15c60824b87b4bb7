/*
 * Tests pr::dynlib::Library on the sample shared object: loading, typed and raw symbol lookup, the
 * empty state after a move or Close, and the loader's error text for a file that cannot be loaded.
 */
#include "platform/dynlib/Library.h"

#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using pr::dynlib::Library;

TEST(DynLib, LoadsAndFindsExportsAnswersNullForTheAbsent) {
    Library lib(PR_SAMPLE_LIBRARY);
    ASSERT_TRUE(lib.IsLoaded());
    auto answer = lib.Function<int (*)(int)>("SampleAnswer");
    ASSERT_NE(nullptr, answer);
    // SampleAnswer returns x * 2 + 1, so 3 gives 7.
    EXPECT_EQ(7, answer(3));
    EXPECT_EQ(nullptr, lib.Symbol("NoSuchExport"));

    Library moved(std::move(lib));
    EXPECT_FALSE(lib.IsLoaded()); // NOLINT: the moved-from state is part of the contract
    EXPECT_EQ(nullptr, lib.Symbol("SampleAnswer"));
    EXPECT_NE(nullptr, moved.Symbol("SampleAnswer"));
    moved.Close();
    EXPECT_FALSE(moved.IsLoaded());
    EXPECT_EQ(nullptr, moved.Symbol("SampleAnswer"));
}

TEST(DynLib, AFileThatCannotBeLoadedGivesTheLoadersText) {
    const std::string missing = "/nonexistent/folder/uh.so";
    try {
        Library lib(missing);
        FAIL() << "loaded";
    } catch (const pr::Error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    try {
        // This source file exists but is not a shared object, so the error comes from the loader
        // and not from a missing file.
        Library lib(__FILE__); // not a shared object
        FAIL() << "loaded";
    } catch (const pr::Error& e) {
        EXPECT_NE(std::string(e.what()).find("DynLibTest.cpp"), std::string::npos) << e.what();
    }
}
