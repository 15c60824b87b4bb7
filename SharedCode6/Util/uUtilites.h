#pragma once
// Service and file utilities shared by the package, the backup and the host.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
// The last part of a path, after its last "/"; the whole path when it has none.
std::string NameOf(const std::string& path);
// The folder with one trailing "/" ("/" for an empty one).
std::string WithSlash(const std::string& folder);
// The path without its trailing "/"s; "/" stays.
std::string WithoutSlash(std::string path);
// A folder, or a link to one, is at the path.
bool IsFolder(const std::string& path);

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

// Size of a file in bytes: 0 when there is none, or the path is a folder or a link. Files of
// 4 GB and more keep their whole size.
uint64_t GetFileSizeByName(const std::string& fileName);
// The folder for temporary files (TEMP, else TMPDIR, else /tmp), with one trailing "/" or
// without one.
std::string GetTempFolder(bool withSlash);
// This computer's name.
std::string GetLocalComputerName();

// Running commands and the database server's service.

// Called with 0 at the start or while waiting, and 100 at the end (ExecAndCapture: a tick
// counter while waiting).
using TExecCallback = std::function<void(int32_t)>;

// Runs the command (split into words as a shell would, nothing expanded, no shell) with no
// input and its output discarded, and waits for it in slices of 5 seconds, calling the callback
// with 0 after each further slice. Answers its exit code, -1 when it cannot be started.
int32_t ExecAndWait(const std::string& commandLine, const TExecCallback& callback = {});
int32_t ExecAndWait(const std::vector<std::string>& words, const TExecCallback& callback = {});
// Runs the command with no input, its output and errors in one pipe whose lines are added to
// the list as they come (every 2 seconds) and when it ends; answers 0 when it ends with exit
// code 0, otherwise (or when it cannot be started) -1.
int32_t ExecAndCapture(const std::string& commandLine, std::vector<std::string>* output,
                       const TExecCallback& callback);
// The same with the words given, and these variables added to the command's environment (a
// password reaches the command there: only the user and root may read a process's environment).
int32_t ExecAndCapture(const std::vector<std::string>& words, std::vector<std::string>* output,
                       const TExecCallback& callback,
                       const std::vector<std::pair<std::string, std::string>>& environment = {});

// Service check modes: the service can be started (it is stopped), can be stopped (it runs).
inline constexpr int32_t kServiceCanStart = 16;
inline constexpr int32_t kServiceCanStop = 32;

// Whether the service named by the installed-server key serverKey is in the state the mode
// asks for, asked through the key's status command. errorCode, when given, is 0 when the state
// was known, otherwise the status command's exit code (-1 when it could not be run). Another
// mode is a developer error.
bool IsServiceInState(const std::string& serverKey, const std::string& serviceName, int32_t mode,
                      int32_t* errorCode = nullptr);
// When the service can be started (stopped), runs the key's start command and answers whether
// it ended with exit code 0; otherwise false without running anything.
bool StartServiceByNet(const std::string& serverKey, const std::string& serviceName);
// The same with the stop command, for a running service.
bool StopServiceByNet(const std::string& serverKey, const std::string& serviceName);
