#pragma once
// Service and file utilities shared by the package, the backup and the host.
#include <cstdint>
#include <string>

// Prefix of the archive password, formed from the package secret (UTF-8 text). It works on
// the secret's code page 1251 codes and answers bytes.
std::string MakeArchivePasswordPrefix(const std::string& PackagePassword);

// The password of the package archive: the prefix followed by the secret itself, in code
// page 1251 bytes. Raises pr::Error for a secret that code page 1251 cannot hold.
std::string MakeArchivePassword(const std::string& PackagePassword);

// Compares version texts part by part: negative when a is lower, 0 when equal, positive when
// higher. Parts before the last that are not decimal integers count as 0; a last part that is
// not one raises pr::Error "'part' is not a valid integer value".
int CompareVersions(const std::string& a, const std::string& b);

// The running executable's path; the fallback when the system does not tell it.
std::string RunningExecutablePath(const std::string& fallback);
// The running executable's folder, with a trailing "/".
std::string ExecutableFolder();
// The folder of a file, with a trailing "/"; "./" for a bare name.
std::string FolderOf(const std::string& file);

// Free space, size rounding and the guarded file-write check.

// 0 for 0, otherwise (x + 4095) div 1024. In 64 bits: a file past 4 GB must not wrap into a
// small one, or a size estimate passes where the space does not suffice.
uint64_t RoundUpToKB(uint64_t bytes);
// 0 for 0, otherwise RoundUpToKB applied twice.
uint64_t BytesToMB(uint64_t bytes);
// The volume holding the path: the mount point of its nearest existing folder, absolute and
// with a trailing "/" (this system's "drive"); empty for an empty path.
std::string VolumeOf(const std::string& path);
// Bytes free for the user on the volume holding the path (its nearest existing folder),
// shifted right by `shift` bits; 0 for an empty path or when it cannot be asked.
uint64_t GetFreeSpace(const std::string& path, unsigned shift);
// Asks the user whatever is needed before the file may be written: a full or read-only volume,
// a missing folder (offered for creation), an existing file (replace?), a test write. An
// existing file is kept until the caller writes it.
bool IsCanWriteFile(const std::string& fileName);

// STAND-IN until the backup's GetFileSizeByName is merged (the lead keeps theirs): the size
// of the file in bytes, 0 when it does not exist.
uint64_t GetFileSizeByName(const std::string& name);
