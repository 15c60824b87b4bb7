/*
 * Puts chosen archive entries at absolute targets in phases that must run in order. Run opens the
 * archive once and sorts the items into folder, link and file jobs. It refuses any job that would
 * pass through a link of this unpacking, then, on the calling thread, makes the folders, the
 * parents of files and the links before closing the archive. Files are then inflated on worker
 * threads, each with its own EntryInflater, and finally the files and the folders holding them are
 * fsynced in parallel. Tick reports bytes written plus bytes flushed against twice the file total
 * and polls cancel.
 */
#include "platform/zip/Unpacker.h"

#include "platform/fs/Fd.h"
#include "platform/fs/FileSystem.h"
#include "platform/zip/EntryInflate.h"
#include "platform/zip/Handles.h"
#include "platform/zip/ParallelRun.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pr::zip {
namespace {

namespace fsys = std::filesystem;
using detail::EntryData;

// A file is handed to the disk's writeback in pieces of this size while it is written, so the
// final flush finds little left to do.
constexpr std::uint64_t kWritebackPiece = 8u << 20;
// Flushing waits on the disk, not the processor: more threads let the file system commit many
// files at once.
constexpr unsigned kFlushThreads = 8;
// A link's text is short; more is no link.
constexpr std::uint64_t kMaxLinkText = 4096;

enum class Kind { File, Folder, Link };

// A stored link mode is checked first, so a link whose name ends in "/" stays a link; a folder is
// known by its mode or, when no mode says so, by a trailing "/".
Kind KindOf(const EntryData& entry) {
    if (S_ISLNK(entry.mode))
        return Kind::Link;
    if (S_ISDIR(entry.mode) || (!entry.name.empty() && entry.name.back() == '/'))
        return Kind::Folder;
    return Kind::File;
}

// The stored permissions without the special bits; a default when none is stored.
mode_t Permissions(const EntryData& entry, Kind kind) {
    // Keeps the nine permission bits: a stored 0100755 gives 0755, and a stored 0 gives 0700 for a
    // folder and 0600 for a file.
    if ((entry.mode & 0777) != 0)
        return static_cast<mode_t>(entry.mode & 0777);
    return kind == Kind::Folder ? 0700 : 0600;
}

[[noreturn]] void RaiseFile(const std::string& action, const fsys::path& path) {
    // Reads errno when it throws, so it must be called right after the failing system call.
    throw Error(fs::FileError(action, path.string(), errno));
}

struct Job {
    const UnpackItem* item = nullptr;
    const EntryData* entry = nullptr;
    fsys::path target; // the item's, without "." and ".." parts or a trailing "/"
};

// lexically_normal turns "/a/./b/../c/" into "/a/c/", whose filename is empty; parent_path then
// drops the trailing separator to give "/a/c", so paths compare equal in RefuseThroughLinks. The
// root "/" has no relative part and is kept.
fsys::path Normal(const fsys::path& path) {
    fsys::path normal = path.lexically_normal();
    return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
}

class Unpacking {
  public:
    Unpacking(const fsys::path& archive, const UnpackOptions& options, const Progress& progress,
              const CancelRequest& cancel)
        : archive_(archive), options_(options), progress_(progress), cancel_(cancel) {}

    // The archive handle serves only the serial phases and is closed at the end of the block; each
    // worker's EntryInflater is given only the archive path.
    void Run(const std::vector<UnpackItem>& items) {
        std::vector<EntryData> entries;
        {
            int code = 0;
            detail::Archive za(zip_open(archive_.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
            if (!za)
                throw Error("Cannot open the archive " + detail::Quoted(archive_.string()) + ": " +
                            detail::ErrorText(code));
            // The jobs point into entries, which stays alive for the rest of Run.
            entries = detail::ListEntryData(za.get());
            Sort(items, entries);
            // Runs before anything is created, so a refused entry leaves the disk untouched.
            RefuseThroughLinks();
            for (const Job& job : folders_)
                MakeFolder(job);
            // File parents are made here on one thread because known_ and created_ are not
            // guarded; the workers only create the files themselves.
            for (const Job& job : files_)
                EnsureParents(job.target);
            for (const Job& job : links_)
                MakeLink(za.get(), job);
        }
        WriteFiles();
        Flush();
    }

  private:
    // An index past the end throws before anything is written. Each Job points at the caller's
    // item and at entries, which must outlive it. Only files add to total_, so folders and links
    // do not count toward progress.
    void Sort(const std::vector<UnpackItem>& items, const std::vector<EntryData>& entries) {
        for (const UnpackItem& item : items) {
            if (item.index >= entries.size())
                throw Error("The archive " + detail::Quoted(archive_.string()) +
                            " has no entry number " + std::to_string(item.index));
            const Job job{&item, &entries[item.index], Normal(item.target)};
            switch (KindOf(*job.entry)) {
            case Kind::Folder:
                folders_.push_back(job);
                break;
            case Kind::Link:
                links_.push_back(job);
                break;
            case Kind::File:
                files_.push_back(job);
                total_ += job.entry->size;
                break;
            }
        }
        // The largest first: the threads end together.
        std::stable_sort(files_.begin(), files_.end(),
                         [](const Job& a, const Job& b) { return a.entry->size > b.entry->size; });
    }

    // A link made here never has anything of this unpacking written through it.
    void RefuseThroughLinks() const {
        // Each target's ancestors are walked up to the root, so a file at /t/l/x is refused when a
        // link job targets /t/l. A link's own target is not its own ancestor, so a link is never
        // refused for itself.
        std::set<fsys::path> links;
        for (const Job& job : links_)
            links.insert(job.target);
        if (links.empty())
            return;
        for (const auto* list : {&folders_, &files_, &links_})
            for (const Job& job : *list)
                for (fsys::path at = job.target.parent_path(); at.has_relative_path();
                     at = at.parent_path())
                    if (links.count(at) != 0)
                        throw Error("Archive entry " + detail::Quoted(job.entry->name) +
                                    " would be written through the symbolic link " +
                                    detail::Quoted(at.string()));
    }

    // With AT_SYMLINK_NOFOLLOW a link itself gets the owner, not what it points to.
    void Own(const fsys::path& path, bool link) const {
        if (!options_.owner)
            return;
        const int flags = link ? AT_SYMLINK_NOFOLLOW : 0;
        if (::fchownat(AT_FDCWD, path.c_str(), options_.owner->uid, options_.owner->gid, flags) !=
            0)
            RaiseFile("Cannot give the owner to", path);
    }

    // Removes whatever stands at the path (a folder with everything in it).
    static void Clear(const fsys::path& path) {
        struct stat st {};
        // lstat makes a link to a folder count as a link, so it is unlinked, not emptied; a path
        // where nothing stands is left alone.
        if (::lstat(path.c_str(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            std::error_code ec;
            fsys::remove_all(path, ec);
            if (ec)
                throw Error("Cannot remove " + detail::Quoted(path.string()) + ": " + ec.message());
        } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            RaiseFile("Cannot remove", path);
        }
    }

    // Creates the missing folders above the path.
    void EnsureParents(const fsys::path& path) {
        // Recurses upward first, so for /t/a/b with /t missing, /t is made before /t/a. known_
        // spares repeated stat calls for siblings. stat follows links, so an existing link to a
        // folder counts as a folder.
        const fsys::path parent = path.parent_path();
        if (parent.empty() || known_.count(parent) != 0)
            return;
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0) {
            EnsureParents(parent);
            if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
                RaiseFile("Cannot create the folder", parent);
            Own(parent, false);
            // created_ collects the new folders so Flush syncs them.
            created_.push_back(parent);
        } else if (!S_ISDIR(st.st_mode)) {
            throw Error("Cannot create the folder " + detail::Quoted(parent.string()) +
                        ": a file of that name exists");
        }
        known_.insert(parent);
    }

    // An existing folder keeps its contents and only gets the entry's mode and owner; a file or
    // link standing there is removed first.
    void MakeFolder(const Job& job) {
        const fsys::path& target = job.target;
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            Clear(target);
            EnsureParents(target);
            // EEXIST is not accepted here because Clear has just emptied the path.
            if (::mkdir(target.c_str(), 0700) != 0)
                RaiseFile("Cannot create the folder", target);
        }
        if (::chmod(target.c_str(), Permissions(*job.entry, Kind::Folder)) != 0)
            RaiseFile("Cannot set the mode of", target);
        Own(target, false);
        known_.insert(target);
        created_.push_back(target);
    }

    // The link text comes from the item when given; otherwise it is read from the entry, at most
    // kMaxLinkText bytes, in one zip_fread that must return exactly the stored size.
    void MakeLink(zip_t* za, const Job& job) {
        const fsys::path& target = job.target;
        std::string text;
        if (job.item->linkText) {
            text = *job.item->linkText;
        } else {
            if (job.entry->size > kMaxLinkText)
                throw Error("Archive entry " + detail::Quoted(job.entry->name) +
                            " is too long for a symbolic link");
            detail::File file(zip_fopen_index(za, job.entry->index, 0));
            if (!file)
                throw Error("Cannot read archive entry " + detail::Quoted(job.entry->name) + ": " +
                            detail::ErrorText(zip_get_error(za)));
            text.resize(static_cast<std::size_t>(job.entry->size));
            if (zip_fread(file.get(), text.data(), text.size()) !=
                static_cast<zip_int64_t>(text.size()))
                throw Error("Archive entry " + detail::Quoted(job.entry->name) + " is damaged (" +
                            detail::ErrorText(zip_file_get_error(file.get())) + ")");
        }
        // symlink takes a C string, so a zero byte would cut the text short; empty text is refused
        // as well.
        if (text.empty() || text.find('\0') != std::string::npos)
            throw Error("Archive entry " + detail::Quoted(job.entry->name) +
                        " is no symbolic link");
        Clear(target);
        EnsureParents(target);
        if (::symlink(text.c_str(), target.c_str()) != 0)
            RaiseFile("Cannot create the symbolic link", target);
        Own(target, true);
    }

    // Runs on a worker thread: it uses its own job and inflater, the atomic written_ and the
    // options, which are only read.
    void WriteFile(detail::EntryInflater& inflater, const Job& job, const std::atomic<bool>& stop) {
        const fsys::path& target = job.target;
        Clear(target);
        // After Clear, O_EXCL with O_NOFOLLOW makes the open fail rather than write into or
        // through anything that appeared at the path since.
        fs::Fd fd(
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.IsOpen())
            RaiseFile("Cannot create", target);
        std::uint64_t written = 0, handed = 0;
        const std::string what = target.string();
        const std::string problem = inflater.Inflate(
            *job.entry,
            [&](const char* data, std::size_t size) {
                fs::WriteAll(fd.Get(), {data, size}, what);
                written += size;
                // Each time at least 8 MiB has built up, that range is started toward the disk
                // without waiting: for a 20 MiB entry, about the first 16 MiB is handed over
                // during inflation and the rest afterwards.
                if (written - handed >= kWritebackPiece) {
                    ::sync_file_range(fd.Get(), static_cast<off_t>(handed),
                                      static_cast<off_t>(written - handed), SYNC_FILE_RANGE_WRITE);
                    handed = written;
                }
            },
            stop, written_);
        if (!problem.empty())
            throw Error("Archive entry " + detail::Quoted(job.entry->name) + " is damaged (" +
                        problem + ")");
        // When the run is stopping, the partly written file keeps mode 0600 and its owner is not
        // set.
        if (stop)
            return;
        if (written > handed)
            ::sync_file_range(fd.Get(), static_cast<off_t>(handed),
                              static_cast<off_t>(written - handed), SYNC_FILE_RANGE_WRITE);
        // Mode and owner are set through the open descriptor, so they reach this very file even if
        // the path changes meanwhile.
        if (::fchmod(fd.Get(), Permissions(*job.entry, Kind::File)) != 0)
            RaiseFile("Cannot set the mode of", target);
        if (options_.owner && ::fchown(fd.Get(), options_.owner->uid, options_.owner->gid) != 0)
            RaiseFile("Cannot give the owner to", target);
        // close can report a delayed write error, so its result is checked.
        if (::close(fd.Release()) != 0)
            RaiseFile("Cannot write", target);
    }

    // One inflater per worker, made on that worker's first job, so no two threads share one.
    void WriteFiles() {
        const unsigned threads = detail::WorkerThreads(options_.threads);
        std::vector<std::unique_ptr<detail::EntryInflater>> inflaters(threads);
        detail::RunParallel(
            files_.size(), threads,
            [&](std::size_t i, unsigned worker, const std::atomic<bool>& stop) {
                auto& inflater = inflaters[worker];
                if (!inflater)
                    inflater =
                        std::make_unique<detail::EntryInflater>(archive_, options_.wholeEntryLimit);
                WriteFile(*inflater, files_[i], stop);
            },
            [this] { Tick(); });
    }

    // Every file written, every folder made, and the folders that hold what was written.
    void Flush() {
        // Files carry their sizes so flushed_ advances progress by bytes; folders count 0. The set
        // syncs a folder holding many files only once. The empty path, which cannot be opened, is
        // dropped.
        std::vector<std::pair<fsys::path, std::uint64_t>> paths;
        std::set<fsys::path> folders(created_.begin(), created_.end());
        for (const auto* list : {&files_, &links_})
            for (const Job& job : *list) {
                if (list == &files_)
                    paths.emplace_back(job.target, job.entry->size);
                folders.insert(job.target.parent_path());
            }
        for (const fsys::path& folder : created_)
            folders.insert(folder.parent_path());
        folders.erase(fsys::path());
        for (const fsys::path& folder : folders)
            paths.emplace_back(folder, 0);
        detail::RunParallel(
            paths.size(), std::max(kFlushThreads, detail::WorkerThreads(options_.threads)),
            [&](std::size_t i, unsigned, const std::atomic<bool>&) {
                const auto& [path, size] = paths[i];
                // A folder can be opened read-only too, and its fsync commits its entries.
                fs::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                if (!fd.IsOpen() || ::fsync(fd.Get()) != 0)
                    RaiseFile("Cannot flush", path);
                flushed_ += size;
            },
            [this] { Tick(); });
        // Tick reports only after a rise of 0.001 and may stop short of the end, so 1.0 is sent
        // here.
        if (progress_ && reported_ < 1.0)
            progress_(1.0);
    }

    void Tick() {
        // Cancelled is thrown from inside RunParallel, through the progress callback.
        if (cancel_ && cancel_())
            throw Cancelled();
        if (!progress_ || total_ == 0)
            return;
        // Writing and flushing count half each: with total_ 100 MB, 100 MB written and 40 MB
        // flushed give 140 / 200 = 0.7.
        const double share = static_cast<double>(written_ + flushed_) / (2.0 * total_);
        if (share - reported_ >= 0.001) {
            reported_ = share;
            progress_(share);
        }
    }

    // References to Unpack's arguments, valid because an Unpacking lives only for one Unpack call.
    const fsys::path& archive_;
    const UnpackOptions& options_;
    const Progress& progress_;
    const CancelRequest& cancel_;
    std::vector<Job> folders_, links_, files_;
    std::set<fsys::path> known_;      // folders known to exist
    std::vector<fsys::path> created_; // folders made or given their mode
    std::uint64_t total_ = 0;
    // Added to by the worker threads while Tick reads them.
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> flushed_{0};
    double reported_ = 0.0;
};

} // namespace

void Unpack(const std::filesystem::path& archive, const std::vector<UnpackItem>& items,
            const UnpackOptions& options, const Progress& progress, const CancelRequest& cancel) {
    Unpacking(archive, options, progress, cancel).Run(items);
}

} // namespace pr::zip
