#include "platform/core/Error.h"
#include "runner/host/cUpdateHandlerMethodMapper.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class UpdateHandlerTest : public testing::Test {
  protected:
    void SetUp() override { ::setenv("UH_LOG", log_.c_str(), 1); }
    void TearDown() override {
        ::unsetenv("UH_LOG");
        ::unsetenv("UH_VETO");
    }
    std::string Log() const {
        return std::filesystem::exists(log_) ? testsupport::ReadFile(log_) : "";
    }
    // The library copied into the run folder, as the window writes it.
    std::string Copy(const char* library) {
        const auto target = dir_ / "uh.so";
        std::filesystem::copy_file(library, target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target.string();
    }

    testsupport::TempDir dir_;
    std::string log_ = (dir_ / "calls.log").string();
};

TEST_F(UpdateHandlerTest, ForwardsTheConnectionAndTheEvents) {
    ::setenv("UH_VETO", "2", 1);
    TUpdateHandlerMethodMapper mapper;
    const std::string file = Copy(PR_TEST_UPDATE_HANDLER);
    EXPECT_TRUE(mapper.Load(file));
    mapper.SetConnectionStr("app/secret@");
    EXPECT_TRUE(mapper.HandleEvent(heRunStart, 0, -1));
    EXPECT_FALSE(mapper.HandleEvent(heVersionCheck, 1, -1));
    // Loaded once: a second Load does not look at the file again.
    std::filesystem::remove(file);
    EXPECT_TRUE(mapper.Load(file));
    EXPECT_EQ(Log(), "connect app/secret@\nevent 0 0 -1\nevent 2 1 -1\n");
}

struct LoadFailure {
    const char* name;
    const char* library; // null: no file at all
    std::string message; // %s stands for the file
};

void PrintTo(const LoadFailure& c, std::ostream* os) {
    *os << c.name;
}

class LoadFailureTest : public UpdateHandlerTest,
                        public testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailureTest, RaisesItsMessageAndKeepsNothing) {
    const LoadFailure& c = GetParam();
    std::string file = (dir_ / "uh.so").string();
    if (c.library && c.library == std::string("text"))
        testsupport::WriteFile(file, "not a library");
    else if (c.library)
        file = Copy(c.library);
    TUpdateHandlerMethodMapper mapper;
    for (int attempt = 0; attempt < 2; ++attempt) { // a failed load is not remembered
        try {
            mapper.Load(file);
            FAIL() << "loaded";
        } catch (const pr::Error& e) {
            std::string expected = c.message;
            if (const auto at = expected.find("%s"); at != std::string::npos)
                expected.replace(at, 2, file);
            EXPECT_EQ(e.what(), expected);
        }
        EXPECT_FALSE(mapper.IsLoaded());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailureTest,
    testing::Values(LoadFailure{"Missing", nullptr, "Не знайдено файл %s"},
                    LoadFailure{"NotALibrary", "text", "Невдалось завантажити бiблiотеку %s"},
                    LoadFailure{"WithoutHandleEvent", PR_TEST_UPDATE_HANDLER_PARTIAL,
                                "Невдалося отримати адресу метода HandleEvent"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
