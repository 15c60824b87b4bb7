/*
 * Splits each input into chunks of chunkSize_ bytes and compresses them on worker threads, one
 * result slot per chunk. Workers claim chunks in index order under mutex_, and only while
 * heldBytes_ stays below budget_. The caller takes chunks with Take and frees them with Release,
 * which lets workers claim more. Every chunk except an input's last is made joinable, so an
 * input's pieces can follow one another as a single deflate stream.
 */
#include "platform/zip/PackPipeline.h"

#include "platform/fs/Fd.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace pr::zip::detail {
namespace {

using Failure = UnreadableFile::Failure;

// Reads exactly length bytes at offset: a file that got shorter since it was listed fails too.
void ReadChunk(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t length,
               std::vector<unsigned char>& into) {
    const std::string name = path.string();
    fs::Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen())
        throw UnreadableFile(name, Failure::Open, fs::FileError("Cannot open", name, errno));
    if (offset == 0)
        ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto size = static_cast<std::size_t>(length);
    // Each chunk opens its own descriptor and reads with pread at its offset, so workers never
    // share a file position.
    if (into.size() < size) // grown only: nothing is cleared that is read over at once
        into.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd.Get(), into.data() + done, size - done, static_cast<off_t>(offset + done));
        // An interrupted read is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw UnreadableFile(name, Failure::Read, fs::FileError("Cannot read", name, errno));
        // A read of zero bytes before length means the file is now shorter than listed.
        if (n == 0)
            throw UnreadableFile(name, Failure::Read,
                                 "Cannot read " + name + ": it got shorter while it was read");
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

PackPipeline::PackPipeline(const std::vector<PackInput>& inputs, int level, unsigned threads,
                           std::size_t chunkSize)
    : inputs_(inputs), level_(level), chunkSize_(std::max<std::size_t>(chunkSize, 1)) {
    threads = std::max(threads, 1u);
    // Bytes that may be held at once: chunk size times threads times kChunksAheadPerWorker.
    budget_ = static_cast<std::uint64_t>(chunkSize_) * threads * kChunksAheadPerWorker;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        firstChunk_.push_back(jobs_.size());
        const std::uint64_t size = inputs_[i].size;
        totalBytes_ += size;
        std::uint64_t offset = 0;
        // With size 10 and chunk size 4, the jobs are (0,4), (4,4) and (8,2, last); the do-while
        // gives an empty input one empty job that is marked last.
        do {
            const std::uint64_t length = std::min<std::uint64_t>(chunkSize_, size - offset);
            jobs_.push_back({i, offset, length, offset + length == size});
            offset += length;
        } while (offset < size);
    }
    // An extra entry at the end lets input i's chunks run from firstChunk_[i] up to firstChunk_[i
    // + 1].
    firstChunk_.push_back(jobs_.size());
    slots_.resize(jobs_.size());
    for (unsigned t = 0; t < threads; ++t)
        workers_.emplace_back([this] { Work(); });
}

PackPipeline::~PackPipeline() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a worker between its check and its wait cannot miss it.
        stop_ = true;
    }
    claimable_.notify_all();
    workers_.clear(); // joins
}

void PackPipeline::Work() {
    std::vector<unsigned char> input;
    std::optional<deflate::Compressor> deflater;
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // The budget is checked before the claim adds its length, so heldBytes_ can pass
            // budget_ by less than one chunk.
            claimable_.wait(
                lock, [this] { return stop_ || (next_ < jobs_.size() && heldBytes_ < budget_); });
            if (stop_)
                return;
            index = next_++;
            heldBytes_ += jobs_[index].length;
        }
        Slot result;
        // The compressor is made on the first claim, and any exception is stored in the slot so
        // that Take rethrows it on the caller's thread.
        try {
            if (!deflater)
                deflater.emplace(level_);
            Pack(jobs_[index], input, *deflater, result);
        } catch (...) {
            result.failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            result.ready = true;
            // What it holds now is the piece, no longer the chunk it was made from.
            heldBytes_ = heldBytes_ - jobs_[index].length + result.chunk.data.size();
            slots_[index] = std::move(result);
        }
        // Take waits on done_; claimable_ is notified too, because the finished piece may hold
        // fewer bytes than its chunk did.
        done_.notify_all();
        claimable_.notify_all();
        // The buffers of a whole chunk are not kept while small files follow.
        if (input.size() > chunkSize_ / 2 && jobs_[index].length < chunkSize_ / 2) {
            std::vector<unsigned char>().swap(input);
            deflater.reset();
        }
    }
}

void PackPipeline::Pack(const Job& job, std::vector<unsigned char>& input,
                        deflate::Compressor& deflater, Slot& slot) const {
    const PackInput& source = inputs_[job.input];
    const unsigned char* data = nullptr;
    // Inputs held in memory are compressed in place, with no copy.
    if (source.bytes) {
        data = reinterpret_cast<const unsigned char*>(source.bytes->data()) + job.offset;
    } else {
        ReadChunk(source.path, job.offset, job.length, input);
        data = input.data();
    }
    const auto length = static_cast<std::size_t>(job.length);
    slot.chunk.crc = deflate::Crc32(0, data, length);
    slot.chunk.length = job.length;
    slot.chunk.data = deflater.Compress(data, length); // no more memory than it needs
    if (!job.last)
        deflate::MakeJoinable(slot.chunk.data);
}

// Waits in 50 ms steps and calls idle after each timeout with the lock released, so idle may work
// or throw without holding up workers. The reference stays valid until Release, since slots_ is
// sized only in the constructor.
const PackedChunk& PackPipeline::Take(std::size_t chunk, const std::function<void()>& idle) {
    std::unique_lock lock(mutex_);
    while (!slots_[chunk].ready) {
        if (done_.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout &&
            idle) {
            lock.unlock();
            idle();
            lock.lock();
        }
    }
    // The failure is rethrown for every Take of that chunk.
    if (slots_[chunk].failure)
        std::rethrow_exception(slots_[chunk].failure);
    return slots_[chunk].chunk;
}

void PackPipeline::Release(std::size_t chunk) {
    {
        std::lock_guard lock(mutex_);
        heldBytes_ -= slots_[chunk].chunk.data.size();
        // Swapping with an empty string gives the piece's memory back, which clear would not
        // promise.
        std::string().swap(slots_[chunk].chunk.data);
        doneBytes_ += jobs_[chunk].length;
    }
    claimable_.notify_all();
}

} // namespace pr::zip::detail
