#pragma once
// The deflating behind PackWriter: entries cut into chunks, deflated ahead on worker threads and
// handed out in archive order. Not part of the public headers.
#include "platform/zip/DeflateJoin.h"
#include "platform/zip/Error.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pr::zip::detail {

// The bytes of one entry: a file read from disk or bytes held in memory.
struct PackInput {
    std::filesystem::path path; // empty for bytes
    const std::string* bytes = nullptr;
    std::uint64_t size = 0;
};

// One chunk of an entry, deflated into a piece of the entry's stream.
struct PackedChunk {
    std::string data;
    std::uint32_t crc = 0;
    std::uint64_t length = 0; // input bytes
};

class PackPipeline {
  public:
    // What the workers may hold ahead of the reader, in chunks per worker: deflated pieces
    // waiting to be read count with their size, pieces being made with a whole chunk's. A worker
    // that has to wait for a slower one then still has room to go on.
    static constexpr unsigned kChunksAheadPerWorker = 2;

    PackPipeline(const std::vector<PackInput>& inputs, int level, unsigned threads,
                 std::size_t chunkSize);
    ~PackPipeline(); // stops and joins the workers
    PackPipeline(const PackPipeline&) = delete;
    PackPipeline& operator=(const PackPipeline&) = delete;

    // The chunks of an input: [first, first + count).
    std::size_t FirstChunk(std::size_t input) const { return firstChunk_[input]; }
    std::size_t ChunkCount(std::size_t input) const {
        return firstChunk_[input + 1] - firstChunk_[input];
    }

    // Waits for the chunk, calling idle about every 50 ms while it is not ready (idle may throw
    // to give up). A worker's failure on that chunk is raised here.
    const PackedChunk& Take(std::size_t chunk, const std::function<void()>& idle);
    // The chunk has been copied out: its memory goes back to the workers.
    void Release(std::size_t chunk);

    std::uint64_t TotalBytes() const { return totalBytes_; }
    std::uint64_t DoneBytes() const { return doneBytes_; }

  private:
    struct Job {
        std::size_t input = 0;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        bool last = false; // the entry's final chunk: its stream ends here
    };
    struct Slot {
        PackedChunk chunk;
        std::exception_ptr failure;
        bool ready = false;
    };

    void Work();
    void Pack(const Job& job, std::vector<unsigned char>& input, deflate::Compressor& deflater,
              Slot& slot) const;

    const std::vector<PackInput>& inputs_;
    int level_;
    std::size_t chunkSize_;
    std::uint64_t budget_;
    std::vector<std::size_t> firstChunk_;
    std::vector<Job> jobs_;
    std::vector<Slot> slots_;
    std::uint64_t totalBytes_ = 0;
    std::uint64_t doneBytes_ = 0;

    std::mutex mutex_;
    std::condition_variable claimable_; // a worker may take the next job
    std::condition_variable done_;      // a chunk became ready
    std::size_t next_ = 0;
    std::uint64_t heldBytes_ = 0; // ready pieces not released, and chunks being deflated
    bool stop_ = false;
    std::vector<std::jthread> workers_;
};

} // namespace pr::zip::detail
