#pragma once
// The program's own statements find the application's tables whatever search path a script of
// the package has set. For its lifetime the transaction uses the session's default path; then the
// path in force before comes back, so the script's later statements see what they set.
#include <string>

namespace pr::db {

class Session;

class DefaultSearchPath {
  public:
    explicit DefaultSearchPath(Session& session);
    // Puts the earlier path back; never throws (a lost session keeps whatever it had).
    ~DefaultSearchPath();
    DefaultSearchPath(const DefaultSearchPath&) = delete;
    DefaultSearchPath& operator=(const DefaultSearchPath&) = delete;

  private:
    Session& session_;
    std::string saved_;
};

} // namespace pr::db
