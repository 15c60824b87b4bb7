#pragma once
// The algorithm factory: makes and releases the algorithm object of a run by project type.
#include "runner/driver/cPatchExecIntf.h"

#include <array>
#include <memory>
#include <string>

// The list of algorithm objects of one program run: at most two are ever created; a released
// object leaves its place empty and the place is not reused.
class TcAlgorithmList {
  public:
    static constexpr int Capacity = 2;

    // Creates the algorithm for the project type (QLAV, MOK, RZ, JV, FYD, any letter case)
    // from the provider's six parameters. Provider and progress sink must be given. Raises
    // pr::EInternalCheck for an unknown type, too few parameters or a third object.
    bool Create(const std::string& projectType, IPatchParamProvider* provider,
                const std::shared_ptr<IProgressUpdater>& progress,
                std::shared_ptr<IAlgorithmExecutor>& algorithm);

    // Drops the list's reference and empties algorithm. Nothing for an empty reference;
    // an object the list does not hold raises pr::EInternalCheck.
    void Release(std::shared_ptr<IAlgorithmExecutor>& algorithm);

  private:
    std::array<std::shared_ptr<IAlgorithmExecutor>, Capacity> objects_;
    int created_ = 0;
};

// The process-wide list behind CreateAlgorithm and ReleaseAlgorithm.
TcAlgorithmList& AlgorithmList();

bool CreateAlgorithm(const std::string& projectType, IPatchParamProvider* provider,
                     const std::shared_ptr<IProgressUpdater>& progress,
                     std::shared_ptr<IAlgorithmExecutor>& algorithm);

void ReleaseAlgorithm(std::shared_ptr<IAlgorithmExecutor>& algorithm);
