/*
 * Checks a zip archive by inflating every entry in parallel and discarding the output. The entry
 * list is read with libzip in its own scope, so that handle is closed before the workers start.
 * Each worker index lazily opens its own EntryInflater, and the failures the workers find are
 * queued under a mutex. The second callback given to RunParallel drains that queue to onFailure,
 * honours the cancel request and reports progress.
 */
#include "platform/zip/ArchiveCheck.h"

#include "platform/zip/EntryInflate.h"
#include "platform/zip/Handles.h"
#include "platform/zip/ParallelRun.h"

#include <fstream>
#include <mutex>
#include <vector>

namespace pr::zip {
namespace {

// An archive cut short has lost its directory, but still begins with an entry.
bool StartsLikeZip(const std::filesystem::path& archive) {
    std::ifstream in(archive, std::ios::binary);
    char head[4] = {};
    // A failed read leaves the stream false, so a file under four bytes does not look like a zip
    // archive.
    return in.read(head, 4) && std::string(head, 4) == std::string("PK\x03\x04", 4);
}

} // namespace

ArchiveDamage CheckArchive(const std::filesystem::path& archive, const CheckOptions& options,
                           const std::function<void(const CheckFailure&)>& onFailure,
                           const Progress& progress, const CancelRequest& cancel) {
    std::vector<detail::EntryData> entries;
    {
        int code = 0;
        detail::Archive za(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
        if (!za)
            return code == ZIP_ER_NOZIP && !StartsLikeZip(archive) ? ArchiveDamage::NotZip
                                                                   : ArchiveDamage::Incomplete;
        try {
            entries = detail::ListEntryData(za.get());
        } catch (const Error&) {
            return ArchiveDamage::Incomplete;
        }
    }
    // The sum of entry sizes is the total that done is measured against.
    std::uint64_t total = 0;
    for (const detail::EntryData& entry : entries)
        total += entry.size;

    const unsigned threads = detail::WorkerThreads(options.threads);
    // One slot per worker index; a slot's inflater is reused for every entry that worker takes.
    std::vector<std::unique_ptr<detail::EntryInflater>> inflaters(threads);
    std::mutex mutex;
    std::vector<CheckFailure> found;
    std::atomic<std::uint64_t> done{0};
    double reported = -1.0;
    // The check needs only the inflation's verdict, so the inflated bytes are thrown away.
    const auto discard = [](const char*, std::size_t) {};
    detail::RunParallel(
        entries.size(), threads,
        [&](std::size_t i, unsigned worker, const std::atomic<bool>& stop) {
            auto& inflater = inflaters[worker];
            if (!inflater)
                inflater =
                    std::make_unique<detail::EntryInflater>(archive, options.wholeEntryLimit);
            const detail::EntryData& entry = entries[i];
            std::string problem = inflater->Inflate(entry, discard, stop, done);
            if (!problem.empty()) {
                std::lock_guard lock(mutex);
                found.push_back({entry.index, entry.name, std::move(problem)});
            }
        },
        [&] {
            std::vector<CheckFailure> failures;
            {
                std::lock_guard lock(mutex);
                // Swapping under the lock and calling onFailure after releasing it keeps caller
                // code from running while workers wait on the mutex.
                failures.swap(found);
            }
            for (const CheckFailure& failure : failures)
                if (onFailure)
                    onFailure(failure);
            if (cancel && cancel())
                throw Cancelled();
            const double share =
                total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
            // Progress is reported only after a rise of at least 0.001, a tenth of a percent.
            if (progress && share - reported >= 0.001) {
                reported = share;
                progress(share);
            }
        });
    // Makes sure completion is reported even when the last rise fell below the threshold.
    if (progress && reported < 1.0)
        progress(1.0);
    // Damaged entries are reported through onFailure; the return value speaks only of the archive
    // as a whole.
    return ArchiveDamage::None;
}

} // namespace pr::zip
