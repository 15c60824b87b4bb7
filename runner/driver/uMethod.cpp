/*
 * Keeps the process's algorithm objects in one function-local list. Create checks its inputs,
 * fills every parameter from the provider and stores the new object in the next slot. Release
 * finds an object by pointer and drops both the list's reference and the caller's. The list's
 * reference keeps an object alive until it is released.
 */
#include "runner/driver/uMethod.h"

#include "runner/driver/cAlgorithmPatch.h"

#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"

#include <algorithm>

namespace {

constexpr const char* ProjectTypes[] = {"QLAV", "MOK", "RZ", "JV", "FYD"};

bool IsKnownProjectType(const std::string& projectType) {
    return std::any_of(std::begin(ProjectTypes), std::end(ProjectTypes),
                       [&](const char* t) { return pr::text::SameText(projectType, t); });
}

} // namespace

bool TcAlgorithmList::Create(const std::string& projectType, IPatchParamProvider* provider,
                             const std::shared_ptr<IProgressUpdater>& progress,
                             std::shared_ptr<IAlgorithmExecutor>& algorithm) {
    pr::InternalCheck(provider != nullptr);
    pr::InternalCheck(progress != nullptr);
    if (!IsKnownProjectType(projectType))
        pr::RaiseInternalCheck(
            pr::text::Format("Для типа проекта \"%s\" обработка не определена", {projectType}));
    // Every project type gets the same algorithm.
    TParamStruct params;
    // The provider must report more than four filled items, that is, at least five of the six
    // asked for.
    pr::InternalCheck(provider->GetParams(kAllParamItems, params) > 4);
    // created_ never goes down, so a third call raises even when earlier objects have been
    // released.
    if (created_ + 1 > Capacity)
        pr::RaiseInternalCheck(
            "кол-во создаваемых обьектов должно быть не больше длины массива\r\n");
    auto object = std::make_shared<TcAlgorithmPatch>(params, progress);
    objects_[static_cast<std::size_t>(created_++)] = object;
    algorithm = object;
    return true;
}

void TcAlgorithmList::Release(std::shared_ptr<IAlgorithmExecutor>& algorithm) {
    if (!algorithm)
        return;
    for (auto& place : objects_) {
        // Objects match by pointer identity; another copy of a reference whose object was already
        // released no longer matches and raises.
        if (place && place == algorithm) {
            place.reset();
            algorithm.reset();
            return;
        }
    }
    pr::RaiseInternalCheck("Обьект Алгоритм не уничтожен по причине отсутствия его в списке\r\n");
}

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
