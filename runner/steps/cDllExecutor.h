#pragma once
// Library steps: a shared object carried in the package does its update work in one exported
// function,
//   extern "C" bool IsUpdateComplete(const char* user, const char* password,
//                                    const char* database);
// called with the logon of the runner's session (UTF-8; an empty text is a null pointer).
// It answers whether its work completed. It gets the logon, not a connection: whatever it
// changes in the database is outside the run's transaction.
#include "runner/steps/cTEZExecutor.h"

#include <string>

using TIsUpdateComplete = bool (*)(const char* user, const char* password, const char* database);

// Writes each library step into a private folder of its own, commits the run's open work (the
// library's own connection must not wait on the run's locks), loads it, calls it, unloads it and
// deletes it. Every failure is a line in ErrLog; nothing goes to ExecLog.
class TcDllExecutor : public TcBaseExecutor {
  public:
    // Creates WorkDir (mode 0700); raises pr::Error when it cannot.
    TcDllExecutor();
    // Removes WorkDir with any library left in it.
    ~TcDllExecutor() override;

    // True unless the library could not be loaded, lacks the export, answered false or could
    // not be deleted afterwards. A step that is not a memory stream is left alone (true).
    bool Execute(const TrExecutorParams& params) override;

    // The folder, with a trailing "/".
    const std::string& WorkDir() const { return workDir_; }
    // WorkDir + the file name of the step without its package folder.
    std::string GetLibraryPath() const;

  private:
    bool SaveLibrary();
    bool CallLibrary();
    bool DeleteLibrary();

    std::string workDir_;
};
