/*
 * Writes a zip archive with libzip in two passes over the queued items. AddItems checks each path
 * with lstat and adds folders and links directly. Each regular file or in-memory byte string
 * becomes a PackInput plus an EntrySource, whose callback feeds libzip chunks that are already
 * deflated. Only once every item is added is the PackPipeline built over those inputs. Closing the
 * libzip archive then drives the callbacks, which take chunks in archive order, fold their CRCs
 * together and poll progress and cancellation, while exceptions raised inside them are parked in
 * failure and rethrown after libzip gives up.
 */
#include "platform/zip/PackWriter.h"

#include "platform/fs/Fd.h"
#include "platform/fs/FileSystem.h"
#include "platform/zip/Handles.h"
#include "platform/zip/PackPipeline.h"
#include "platform/zip/ParallelRun.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pr::zip {
namespace {

// The end record of an archive without entries (libzip writes no file at all for one).
const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// Puts the file type and permission bits in the upper 16 bits of the external attributes. For mode
// 0100644 with S_IFREG, the 07777 mask keeps 0644, giving (S_IFREG | 0644) << 16; type bits in
// mode itself are dropped.
zip_uint32_t UnixAttributes(mode_t type, mode_t mode) {
    return static_cast<zip_uint32_t>(type | (mode & 07777)) << 16;
}

// O_DIRECTORY is passed for the folder, so the folder that names the new file gets flushed too; a
// failure to open or to flush becomes an Error carrying errno.
void SyncPath(const std::string& path, int flags) {
    fs::Fd fd(::open(path.c_str(), flags | O_CLOEXEC));
    if (!fd.IsOpen() || ::fsync(fd.Get()) != 0)
        throw Error(fs::FileError("Cannot flush", path, errno));
}

} // namespace

struct PackWriter::Impl {
    // The state of one file entry while libzip copies it: its chunks, taken in order.
    struct EntrySource {
        Impl* impl = nullptr;
        std::size_t input = 0;
        std::uint64_t size = 0;
        std::time_t mtime = 0;
        // chunk and offset are the read position; OPEN resets both to the entry's start.
        std::size_t chunk = 0;  // within the entry
        std::size_t offset = 0; // within the chunk's data
        // crc covers the chunks finished so far and becomes the entry's checksum once complete is
        // set by Read.
        std::uint32_t crc = 0;
        bool complete = false;
        // Filled by the callback and copied out to libzip on ZIP_SOURCE_ERROR.
        zip_error_t error{};
    };

    struct Item {
        std::string name;
        std::filesystem::path path; // empty for bytes
        // bytes and linkTarget stay inside the item so the pointers given to the pipeline and to
        // zip_source_buffer remain valid while the archive is written.
        std::string bytes;
        std::string linkTarget;
    };

    std::filesystem::path target;
    PackOptions options;
    std::deque<Item> items;

    // while Close runs
    std::vector<detail::PackInput> inputs;
    // Holds inputs by reference, so it is made after AddItems, and Close resets it on every path.
    std::unique_ptr<detail::PackPipeline> pipeline;
    // A deque because each EntrySource is handed to libzip by address while later ones are still
    // appended; deque emplace_back leaves earlier elements in place.
    std::deque<EntrySource> sources;
    const Progress* progress = nullptr;
    const CancelRequest* cancel = nullptr;
    // Starts at -1 so the first Poll always reports, even a share of 0.
    double reported = -1.0;
    std::exception_ptr failure;

    // A cancel throws Cancelled, which Callback catches; progress is DoneBytes over TotalBytes,
    // reported on a rise of at least 0.001 or on reaching 1, with no bytes at all counting as
    // done.
    void Poll() {
        if (*cancel && (*cancel)())
            throw Cancelled();
        if (!*progress)
            return;
        const std::uint64_t total = pipeline->TotalBytes();
        const double share =
            total == 0 ? 1.0
                       : static_cast<double>(pipeline->DoneBytes()) / static_cast<double>(total);
        if (share - reported >= 0.001 || (share >= 1.0 && reported < 1.0)) {
            reported = share;
            (*progress)(share);
        }
    }

    // Gives libzip at most length bytes of the current chunk per call, blocking in Take until the
    // pipeline has it. A chunk's CRC is folded in once its data is used up: chunks of 16 MiB then
    // 5 MiB give Crc32Combine(crcA, crcB, 5 MiB). Returning 0 ends the entry; with a count of 0
    // the loop is skipped and crc stays 0.
    zip_int64_t Read(EntrySource& source, void* data, zip_uint64_t length) {
        const std::size_t first = pipeline->FirstChunk(source.input);
        const std::size_t count = pipeline->ChunkCount(source.input);
        while (source.chunk < count) {
            const detail::PackedChunk& chunk =
                pipeline->Take(first + source.chunk, [this] { Poll(); });
            // A chunk whose offset has reached its size, including one with empty data, falls
            // through to the CRC step.
            if (source.offset < chunk.data.size()) {
                const std::size_t n = static_cast<std::size_t>(
                    std::min<zip_uint64_t>(length, chunk.data.size() - source.offset));
                std::copy_n(chunk.data.data() + source.offset, n, static_cast<char*>(data));
                source.offset += n;
                return static_cast<zip_int64_t>(n);
            }
            source.crc = source.chunk == 0
                             ? chunk.crc
                             : deflate::Crc32Combine(source.crc, chunk.crc, chunk.length);
            // Comes after the last use of chunk, since its memory returns to the workers.
            pipeline->Release(first + source.chunk);
            ++source.chunk;
            source.offset = 0;
            Poll();
        }
        source.complete = true;
        return 0;
    }

    // No exception may leave this into libzip, so READ keeps the first one in impl->failure, marks
    // the source cancelled and returns -1; Write rethrows it when closing fails.
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        auto& source = *static_cast<EntrySource*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            source.chunk = 0;
            source.offset = 0;
            source.complete = false;
            return 0;
        case ZIP_SOURCE_READ:
            try {
                return source.impl->Read(source, data, length);
            } catch (...) {
                if (!source.impl->failure)
                    source.impl->failure = std::current_exception();
                zip_error_set(&source.error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            // size is the uncompressed length, and the method says deflate so libzip takes the
            // pieces as the entry's compressed stream.
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
            st->size = source.size;
            st->comp_method = ZIP_CM_DEFLATE; // already deflated: libzip copies it as it is
            st->mtime = source.mtime;
            // The CRC is only known after the last chunk, so it is offered only once complete is
            // set.
            if (source.complete) {
                st->valid |= ZIP_STAT_CRC;
                st->crc = source.crc;
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source.error, data, length);
        case ZIP_SOURCE_FREE:
            return 0; // the writer owns the state
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    [[noreturn]] void Raise(zip_t* za, const std::string& what) {
        throw Error(what + ": " + detail::ErrorText(zip_get_error(za)));
    }

    // Adds the entry and gives it its attributes; the source is handed over.
    void Add(zip_t* za, const std::string& name, zip_source_t* source, zip_uint32_t attributes,
             std::time_t mtime, bool stored) {
        // On failure the source is freed here; once zip_file_add succeeds the archive owns it.
        const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            Raise(za, "Cannot add " + detail::Quoted(name) + " to the archive");
        }
        Describe(za, static_cast<zip_uint64_t>(index), name, attributes, mtime);
        // Only link entries pass stored, their target being written without compression.
        if (stored &&
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
            Raise(za, "Cannot add " + detail::Quoted(name) + " to the archive");
    }

    void Describe(zip_t* za, zip_uint64_t index, const std::string& name, zip_uint32_t attributes,
                  std::time_t mtime) {
        if (zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, attributes) != 0 ||
            zip_file_set_mtime(za, index, mtime, 0) != 0)
            Raise(za, "Cannot add " + detail::Quoted(name) + " to the archive");
    }

    void AddItems(zip_t* za);
    void Write();
};

void PackWriter::Impl::AddItems(zip_t* za) {
    for (Item& item : items) {
        std::string name = item.name;
        // Defaults for an AddBytes item; a path item replaces mode, mtime and size from lstat.
        mode_t mode = 0600;
        std::time_t mtime = std::time(nullptr);
        std::uint64_t size = item.bytes.size();
        if (!item.path.empty()) {
            const std::string path = item.path.string();
            struct stat st {};
            // lstat, so a symbolic link is archived as a link and not followed.
            if (::lstat(path.c_str(), &st) != 0)
                throw UnreadableFile(path, UnreadableFile::Failure::Open,
                                     fs::FileError("Cannot open", path, errno));
            mode = st.st_mode;
            mtime = st.st_mtime;
            size = static_cast<std::uint64_t>(st.st_size);
            if (S_ISDIR(mode)) {
                // Trailing slashes are trimmed: "docs//" is added as "docs".
                while (!name.empty() && name.back() == '/')
                    name.pop_back();
                const zip_int64_t index = zip_dir_add(za, name.c_str(), ZIP_FL_ENC_GUESS);
                if (index < 0)
                    Raise(za, "Cannot add " + detail::Quoted(name) + " to the archive");
                Describe(za, static_cast<zip_uint64_t>(index), name, UnixAttributes(S_IFDIR, mode),
                         mtime);
                continue;
            }
            if (S_ISLNK(mode)) {
                // For a link st_size is the target's length, so size + 1 bytes hold it; readlink
                // adds no NUL, so only n bytes are kept.
                std::string link(static_cast<std::size_t>(size) + 1, '\0');
                const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
                if (n < 0)
                    throw UnreadableFile(path, UnreadableFile::Failure::Read,
                                         fs::FileError("Cannot read", path, errno));
                item.linkTarget = link.substr(0, static_cast<std::size_t>(n));
                // With freep 0 the buffer is neither copied nor freed by libzip, which is why the
                // bytes live in item.linkTarget.
                zip_source_t* source =
                    zip_source_buffer(za, item.linkTarget.data(), item.linkTarget.size(), 0);
                if (!source)
                    Raise(za, "Cannot add " + detail::Quoted(name) + " to the archive");
                Add(za, name, source, UnixAttributes(S_IFLNK, 0777), mtime, true);
                continue;
            }
            // Sockets, devices and other special files are refused.
            if (!S_ISREG(mode))
                throw UnreadableFile(path, UnreadableFile::Failure::Open,
                                     "Cannot archive " + path +
                                         ": neither a file, a folder nor a link");
            inputs.push_back({item.path, nullptr, size});
        } else {
            inputs.push_back({{}, &item.bytes, size});
        }
        EntrySource& source = sources.emplace_back();
        source.impl = this;
        // The index just pushed in inputs, which is also the pipeline's input index for FirstChunk
        // and ChunkCount.
        source.input = inputs.size() - 1;
        source.size = size;
        source.mtime = mtime;
        zip_error_init(&source.error);
        zip_source_t* zs = zip_source_function(za, &Impl::Callback, &source);
        if (!zs)
            Raise(za, "Cannot add " + detail::Quoted(name) + " to the archive");
        Add(za, name, zs, UnixAttributes(S_IFREG, mode), mtime, false);
    }
}

void PackWriter::Impl::Write() {
    int code = 0;
    zip_t* za = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw Error("Cannot create the archive " + detail::Quoted(target.string()) + ": " +
                    detail::ErrorText(code));
    detail::Archive archive(za);
    AddItems(za);
    // Made only once inputs is complete, and before closing, since closing is what reads every
    // entry through Callback.
    pipeline = std::make_unique<detail::PackPipeline>(
        inputs, options.level, detail::WorkerThreads(options.threads), options.chunkSize);
    if (!detail::Close(archive)) {
        // The reason is taken before reset discards the archive; an exception parked by Callback,
        // such as Cancelled, wins over libzip's message.
        const std::string reason = detail::ErrorText(zip_get_error(archive.get()));
        archive.reset();
        if (failure)
            std::rethrow_exception(failure);
        throw Error("Cannot write the archive " + detail::Quoted(target.string()) + ": " + reason);
    }
    // A final 1.0 in case Poll never reached it.
    if (*progress && reported < 1.0)
        (*progress)(1.0);
}

PackWriter::PackWriter(std::filesystem::path target, PackOptions options)
    : impl_(std::make_unique<Impl>()) {
    impl_->target = std::move(target);
    impl_->options = options;
}

PackWriter::~PackWriter() = default;

void PackWriter::AddPath(const std::string& name, const std::filesystem::path& path) {
    impl_->items.push_back({name, path, {}, {}});
}

void PackWriter::AddBytes(const std::string& name, std::string bytes) {
    impl_->items.push_back({name, {}, std::move(bytes), {}});
}

void PackWriter::Close(const Progress& progress, const CancelRequest& cancel) {
    Impl& impl = *impl_;
    const std::string target = impl.target.string();
    impl.progress = &progress;
    impl.cancel = &cancel;
    // The archive holds the database: it is created private, and libzip's temporary file takes
    // the mode of the file it replaces.
    struct stat st {};
    // An existing target is narrowed to 0600; a missing one is created empty and exclusively at
    // 0600, so libzip's replacement file takes that mode.
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed) {
        ::chmod(target.c_str(), 0600);
    } else {
        fs::Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.IsOpen())
            throw Error(fs::FileError("Cannot create the archive", target, errno));
    }
    try {
        if (!impl.items.empty())
            impl.Write();
        else // libzip would leave the file there as it was
            fs::WriteFile(target, kEmptyArchive);
        // The file and then its folder are flushed, the folder being "." for a bare file name.
        SyncPath(target, O_RDONLY);
        SyncPath(impl.target.parent_path().empty() ? "." : impl.target.parent_path().string(),
                 O_RDONLY | O_DIRECTORY);
    } catch (...) {
        // Workers are stopped before cleanup; only a file this call created is unlinked, so an
        // earlier archive stays.
        impl.pipeline.reset();
        if (!existed)
            ::unlink(target.c_str());
        throw;
    }
    impl.pipeline.reset();
}

} // namespace pr::zip
