#pragma once
// Service and file utilities shared by the package, the backup and the host.
#include <string>

// Prefix of the archive password, formed from the package secret (UTF-8 text). It works on
// the secret's code page 1251 codes and answers bytes.
std::string MakeArchivePasswordPrefix(const std::string& PackagePassword);

// The password of the package archive: the prefix followed by the secret itself, in code
// page 1251 bytes. Raises pr::Error for a secret that code page 1251 cannot hold.
std::string MakeArchivePassword(const std::string& PackagePassword);

// Compares two dot-separated version texts part by part as numbers and answers the
// difference of the first parts that differ: negative when a is lower, 0 when equal, positive
// when higher. A part that is not a number counts as 0, except the last part taken, which
// raises pr::Error. Texts of different lengths compare up to the shorter one's last part plus
// the longer one's next part ("1.0" equals "1.0.0.1").
int CompareVersions(const std::string& a, const std::string& b);
