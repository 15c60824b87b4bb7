#include "platform/zip/ArchiveCheck.h"

#include "platform/zip/DeflateJoin.h"
#include "platform/zip/Handles.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace pr::zip {
namespace {

struct EntryInfo {
    std::uint64_t index = 0;
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
};

// An archive cut short has lost its directory, but still begins with an entry.
bool StartsLikeZip(const std::filesystem::path& archive) {
    std::ifstream in(archive, std::ios::binary);
    char head[4] = {};
    return in.read(head, 4) && std::string(head, 4) == std::string("PK\x03\x04", 4);
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

// The checking shared by the workers: which entry comes next, what was found, how far it got.
class CheckRun {
  public:
    CheckRun(const std::filesystem::path& archive, std::vector<EntryInfo> entries,
             const CheckOptions& options)
        : archive_(archive), entries_(std::move(entries)), options_(options) {}

    void Work() {
        int code = 0;
        detail::Archive za(zip_open(archive_.c_str(), ZIP_RDONLY, &code));
        std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(
            libdeflate_alloc_decompressor());
        std::string in, out;
        for (std::size_t i = next_++; i < entries_.size() && !stop_; i = next_++) {
            const EntryInfo& entry = entries_[i];
            std::string problem;
            if (!za || !inflater)
                problem = "Cannot open the archive for checking: " + detail::ErrorText(code);
            else if (entry.method == ZIP_CM_DEFLATE && entry.size <= options_.wholeEntryLimit &&
                     entry.compressedSize <= options_.wholeEntryLimit)
                problem = CheckWhole(za.get(), *inflater, entry, in, out);
            else
                problem = CheckStreamed(za.get(), entry, out);
            if (!problem.empty()) {
                std::lock_guard lock(mutex_);
                failures_.push_back({entry.index, entry.name, problem});
            }
            if (in.capacity() > (1u << 20) && entry.size < (1u << 20)) {
                std::string().swap(in);
                std::string().swap(out);
            }
        }
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        changed_.notify_all();
    }

    // Waits up to the slice; answers the failures found since the last call.
    std::vector<CheckFailure> Wait(std::chrono::milliseconds slice, unsigned workers,
                                   bool& allDone) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, slice, [&] { return finished_ == workers; });
        allDone = finished_ == workers;
        std::vector<CheckFailure> found;
        found.swap(failures_);
        return found;
    }

    void Stop() { stop_ = true; }
    std::uint64_t DoneBytes() const { return doneBytes_; }

  private:
    std::string CheckWhole(zip_t* za, libdeflate_decompressor& inflater, const EntryInfo& entry,
                           std::string& in, std::string& out) {
        detail::File file(zip_fopen_index(za, entry.index, ZIP_FL_COMPRESSED));
        if (!file)
            return detail::ErrorText(zip_get_error(za));
        in.resize(static_cast<std::size_t>(entry.compressedSize));
        const zip_int64_t n = zip_fread(file.get(), in.data(), in.size());
        if (n != static_cast<zip_int64_t>(in.size()))
            return n < 0 ? detail::ErrorText(zip_file_get_error(file.get()))
                         : "the entry's data is cut short";
        out.resize(static_cast<std::size_t>(entry.size));
        std::size_t produced = 0;
        const libdeflate_result result = libdeflate_deflate_decompress(
            &inflater, in.data(), in.size(), out.data(), out.size(), &produced);
        doneBytes_ += entry.size;
        if (result != LIBDEFLATE_SUCCESS)
            return "the entry's compressed data is damaged";
        if (produced != out.size())
            return "the entry is shorter than its recorded size";
        if (deflate::Crc32(0, out.data(), out.size()) != entry.crc)
            return "CRC error";
        return {};
    }

    // libzip inflates and checks the CRC at the end of the entry.
    std::string CheckStreamed(zip_t* za, const EntryInfo& entry, std::string& out) {
        detail::File file(zip_fopen_index(za, entry.index, 0));
        if (!file)
            return detail::ErrorText(zip_get_error(za));
        out.resize(1u << 20);
        std::uint64_t total = 0;
        for (;;) {
            if (stop_)
                return {};
            const zip_int64_t n = zip_fread(file.get(), out.data(), out.size());
            if (n < 0)
                return detail::ErrorText(zip_file_get_error(file.get()));
            if (n == 0)
                break;
            total += static_cast<std::uint64_t>(n);
            doneBytes_ += static_cast<std::uint64_t>(n);
        }
        if (total != entry.size)
            return "the entry's length differs from its recorded size";
        return {};
    }

    const std::filesystem::path& archive_;
    const std::vector<EntryInfo> entries_;
    const CheckOptions options_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> doneBytes_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CheckFailure> failures_;
    unsigned finished_ = 0;
};

} // namespace

ArchiveDamage CheckArchive(const std::filesystem::path& archive, const CheckOptions& options,
                           const std::function<void(const CheckFailure&)>& onFailure,
                           const Progress& progress, const CancelRequest& cancel) {
    std::vector<EntryInfo> entries;
    std::uint64_t total = 0;
    {
        int code = 0;
        detail::Archive za(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
        if (!za)
            return code == ZIP_ER_NOZIP && !StartsLikeZip(archive) ? ArchiveDamage::NotZip
                                                                   : ArchiveDamage::Incomplete;
        const zip_int64_t count = zip_get_num_entries(za.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0)
                return ArchiveDamage::Incomplete;
            entries.push_back({static_cast<std::uint64_t>(i), st.name ? st.name : "", st.size,
                               st.comp_size, st.comp_method, st.crc});
            total += st.size;
        }
    }
    const unsigned threads =
        options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    CheckRun run(archive, std::move(entries), options);
    std::vector<std::jthread> workers;
    // Whatever leaves this function stops the workers first.
    struct Stopper {
        CheckRun& run;
        std::vector<std::jthread>& workers;
        ~Stopper() {
            run.Stop();
            workers.clear();
        }
    } stopper{run, workers};
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&run] { run.Work(); });
    double reported = -1.0;
    for (bool allDone = false; !allDone;) {
        for (const CheckFailure& failure :
             run.Wait(std::chrono::milliseconds(50), threads, allDone))
            if (onFailure)
                onFailure(failure);
        if (!allDone && cancel && cancel())
            throw Cancelled();
        const double share =
            total == 0 ? 1.0 : static_cast<double>(run.DoneBytes()) / static_cast<double>(total);
        if (progress && (share - reported >= 0.001 || (allDone && reported < 1.0))) {
            reported = allDone ? 1.0 : share;
            progress(reported);
        }
    }
    return ArchiveDamage::None;
}

} // namespace pr::zip
