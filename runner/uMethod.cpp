/*
 * Creates and releases the algorithm executor for a project type through one function-local list.
 * CreateAlgorithm and ReleaseAlgorithm are the free entry points to it.
 */
#include "runner/uMethod.h"

#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"

#include <algorithm>

namespace {

// The project types accepted by Create, each compared with pr::text::SameText.
constexpr const char* ProjectTypes[] = {"QLAV", "MOK", "RZ", "JV", "FYD"};

bool IsKnownProjectType(const std::string& projectType) {
    return std::any_of(std::begin(ProjectTypes), std::end(ProjectTypes),
                       [&](const char* t) { return pr::text::SameText(projectType, t); });
}

} // namespace

// Raises an internal check when provider or progress is null, and raises one naming the type when
// it is not in ProjectTypes. The out-parameter is reset before the final raise.
bool TcAlgorithmList::Create(const std::string& projectType, IPatchParamProvider* provider,
                             const std::shared_ptr<IProgressUpdater>& progress,
                             std::shared_ptr<IAlgorithmExecutor>& algorithm) {
    pr::InternalCheck(provider != nullptr);
    pr::InternalCheck(progress != nullptr);
    if (!IsKnownProjectType(projectType))
        pr::RaiseInternalCheck(
            pr::text::Format("Для типа проекта \"%s\" обработка не определена", {projectType}));
    // The driver is not built in yet: refuse rather than pretend.
    algorithm.reset();
    pr::RaiseInternalCheck("Assertion failure");
}

// A null algorithm is ignored. Otherwise the list slot holding the same object is cleared together
// with the caller's pointer. An object not in the list raises, and the caller's pointer is then
// left as it was.
void TcAlgorithmList::Release(std::shared_ptr<IAlgorithmExecutor>& algorithm) {
    if (!algorithm)
        return;
    for (auto& place : objects_) {
        if (place && place == algorithm) {
            place.reset();
            algorithm.reset();
            return;
        }
    }
    pr::RaiseInternalCheck("Обьект Алгоритм не уничтожен по причине отсутствия его в списке\r\n");
}

// Made on the first call and shared by every later call, so Create and Release work on the same
// objects_.
TcAlgorithmList& AlgorithmList() {
    static TcAlgorithmList list;
    return list;
}

bool CreateAlgorithm(const std::string& projectType, IPatchParamProvider* provider,
                     const std::shared_ptr<IProgressUpdater>& progress,
                     std::shared_ptr<IAlgorithmExecutor>& algorithm) {
    return AlgorithmList().Create(projectType, provider, progress, algorithm);
}

void ReleaseAlgorithm(std::shared_ptr<IAlgorithmExecutor>& algorithm) {
    AlgorithmList().Release(algorithm);
}
