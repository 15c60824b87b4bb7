#pragma once
#include "platform/core/Error.h"

#include <functional>
#include <string>
#include <utility>

namespace pr::zip {

// A zip archive that cannot be opened, read, written or trusted.
class Error : public pr::Error {
  public:
    using pr::Error::Error;
};

// The password given does not open the entry.
class WrongPassword : public Error {
  public:
    using Error::Error;
};

// The caller's cancel request stopped the operation.
class Cancelled : public Error {
  public:
    explicit Cancelled(const std::string& message = "Operation cancelled") : Error(message) {}
};

// A file that could not be opened or read while an archive was written.
class UnreadableFile : public Error {
  public:
    enum class Failure { Open, Read };
    UnreadableFile(std::string path, Failure failure, const std::string& message)
        : Error(message), path_(std::move(path)), failure_(failure) {}
    const std::string& Path() const { return path_; }
    Failure What() const { return failure_; }

  private:
    std::string path_;
    Failure failure_;
};

// Share of the operation done so far, from 0.0 to 1.0.
using Progress = std::function<void(double done)>;
// Asked while an operation runs; answering true stops it with Cancelled.
using CancelRequest = std::function<bool()>;

} // namespace pr::zip
