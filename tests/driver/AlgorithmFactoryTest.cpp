// The algorithm factory: project types, the list of two objects, release.
#include "runner/driver/uMethod.h"

#include "platform/core/InternalCheck.h"
#include "tests/driver/EngineSupport.h"

#include <gtest/gtest.h>

namespace {

using enginetest::Package;
using enginetest::ParamProvider;
using enginetest::RecordingSink;

class Factory : public ::testing::Test {
  protected:
    Package package_{{{"Init.ini", enginetest::SettingsFile("1.0.0.0", "1.0.0.2", "")},
                      {"Upd1.0.0.1/a.sql", "select 1;"}}};
    ParamProvider provider_{package_.Params("1.0.0.0", "1.0.0.2")};
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    TcAlgorithmList list_;
};

void ExpectCheck(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        FAIL() << "no check raised";
    } catch (const pr::EInternalCheck& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(message + " (runner\\uMethod, line "))
            << e.what();
    }
}

TEST_F(Factory, MakesTwoObjectsAtMostAndNeverReusesAReleasedPlace) {
    std::shared_ptr<IAlgorithmExecutor> first, second, third;
    // Two creates on the same list succeed and give distinct objects.
    ASSERT_TRUE(list_.Create("QLAV", &provider_, sink_, first));
    ASSERT_TRUE(list_.Create("fyd", &provider_, sink_, second));
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // The weak_ptr shows that Release destroyed the object, not only cleared the caller's pointer.
    std::weak_ptr<IAlgorithmExecutor> released = first;
    list_.Release(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(released.expired());
    // A third create fails even after a release, so a released place is not used again.
    ExpectCheck([&] { list_.Create("MOK", &provider_, sink_, third); },
                "кол-во создаваемых обьектов должно быть не больше длины массива\r\n");
    std::shared_ptr<IAlgorithmExecutor> empty;
    list_.Release(empty); // nothing to do
    TcAlgorithmList other;
    // An object made by another list cannot be released through list_, and the failed release
    // leaves third set.
    ASSERT_TRUE(other.Create("RZ", &provider_, sink_, third));
    ExpectCheck([&] { list_.Release(third); },
                "Обьект Алгоритм не уничтожен по причине отсутствия его в списке\r\n");
    EXPECT_NE(third, nullptr);
    // Both remaining objects are released through the lists that made them.
    list_.Release(second);
    other.Release(third);
}

TEST_F(Factory, RefusesUnknownTypesMissingPartsAndTooFewParameters) {
    std::shared_ptr<IAlgorithmExecutor> algorithm;
    ExpectCheck([&] { list_.Create("abc", &provider_, sink_, algorithm); },
                "Для типа проекта \"abc\" обработка не определена");
    // A null provider or sink fails an assertion instead of producing an object.
    ExpectCheck([&] { list_.Create("RZ", nullptr, sink_, algorithm); }, "Assertion failure");
    ExpectCheck([&] { list_.Create("RZ", &provider_, nullptr, algorithm); }, "Assertion failure");
    ParamProvider fourOnly(package_.Params("1.0.0.0", "1.0.0.2"), 4);
    // fourOnly, built with 4 as its second argument, makes JV's creation fail an assertion.
    ExpectCheck([&] { list_.Create("JV", &fourOnly, sink_, algorithm); }, "Assertion failure");
    EXPECT_EQ(algorithm, nullptr);
    // With two places, failed attempts that took places would make this create fail.
    ASSERT_TRUE(list_.Create("JV", &provider_, sink_, algorithm)); // nothing was counted
}

} // namespace
