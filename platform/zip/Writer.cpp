/*
 * Builds a zip archive with libzip, either into a file or into a memory buffer. AddBytes and
 * AddFile only register a data source for each entry; libzip reads and compresses it in Close, so
 * the byte strings of AddBytes are kept in Impl until then. While Close runs, the progress and
 * cancel callbacks catch any exception, store it in Impl and make libzip stop; Close then rethrows
 * it. For an archive in memory, Close copies the finished bytes out of the source so TakeBytes can
 * hand them over.
 */
#include "platform/zip/Writer.h"

#include "platform/core/InternalCheck.h"
#include "platform/zip/Handles.h"

#include <algorithm>
#include <exception>
#include <list>
#include <unistd.h>

namespace pr::zip {
namespace {

// The end record of an archive without entries.
const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// Reader names use "\" and archives "/": "a\b.txt" is stored as "a/b.txt".
std::string StoredName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace

struct Writer::Impl {
    std::string label;
    detail::Archive archive;
    detail::Source memory; // our own reference to the buffer of an archive written in memory
    std::list<std::string> contents; // bytes of AddBytes, kept until Close
    std::string bytes;

    Progress progress;
    CancelRequest cancel;
    std::exception_ptr failure; // raised by a callback while libzip was writing

    // No exception may pass through libzip's C code, so the first one is stored and later progress
    // calls are skipped.
    static void OnProgress(zip_t*, double done, void* self) {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->progress || impl->failure)
            return;
        try {
            impl->progress(done);
        } catch (...) {
            impl->failure = std::current_exception();
        }
    }

    // A non-zero answer makes libzip abort the write; once any callback has stored a failure,
    // every later call keeps answering 1.
    static int OnCancel(zip_t*, void* self) {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->failure && impl->cancel) {
            try {
                if (impl->cancel())
                    impl->failure = std::make_exception_ptr(Cancelled());
            } catch (...) {
                impl->failure = std::current_exception();
            }
        }
        return impl->failure ? 1 : 0;
    }

    // Impl's address is given to libzip as callback state; Writer holds it by unique_ptr, so
    // moving a Writer leaves that address valid.
    void Attach(zip_t* za) {
        archive = detail::Archive(za);
        zip_register_progress_callback_with_state(za, 0.001, &OnProgress, nullptr, this);
        zip_register_cancel_callback_with_state(za, &OnCancel, nullptr, this);
    }

    // After Close the archive handle is empty, so every call that needs it fails here.
    zip_t* Open() const {
        InternalCheck(archive.get() != nullptr, "The archive writer is already closed");
        return archive.get();
    }

    [[noreturn]] void RaiseArchiveError(const std::string& what) const {
        throw Error(what + ": " + detail::ErrorText(zip_get_error(archive.get())));
    }

    void Add(const std::string& name, detail::Source source, const EntryOptions& options) {
        zip_t* za = Open();
        InternalCheck(options.level >= 0 && options.level <= 9, "Compression level out of range");
        if (name.empty())
            throw Error("An archive entry needs a name");
        // The password is passed to libzip as a C string, so a zero byte would cut it short.
        if (options.password.find('\0') != std::string::npos)
            throw Error("An archive password with a zero byte cannot be used");
        const zip_int64_t index =
            zip_file_add(za, StoredName(name).c_str(), source.get(), ZIP_FL_ENC_GUESS);
        if (index < 0) {
            if (zip_error_code_zip(zip_get_error(za)) == ZIP_ER_EXISTS)
                throw Error("The archive " + label + " already holds an entry " +
                            detail::Quoted(name));
            RaiseArchiveError("Cannot add " + detail::Quoted(name) + " to the archive " + label);
        }
        source.release(); // the archive holds it now
        const auto at = static_cast<zip_uint64_t>(index);
        // Level 0 stores the entry uncompressed; levels 1 to 9 use deflate at that level.
        const bool stored = options.level == 0;
        if (zip_set_file_compression(za, at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(options.level)) != 0 ||
            (!options.password.empty() &&
             zip_file_set_encryption(za, at, ZIP_EM_TRAD_PKWARE, options.password.c_str()) != 0))
            RaiseArchiveError("Cannot add " + detail::Quoted(name) + " to the archive " + label);
    }

    // After Close the memory source holds the finished archive: stat gives its size, and reading
    // stops when the buffer is full or a read returns 0 or less; a short total is an error.
    void ReadMemory() {
        zip_source_t* src = memory.get();
        zip_stat_t st;
        if (zip_source_stat(src, &st) != 0 || zip_source_open(src) != 0)
            throw Error("Cannot read the archive written in memory: " +
                        detail::ErrorText(zip_source_error(src)));
        bytes.resize(static_cast<std::size_t>(st.size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const zip_int64_t n = zip_source_read(src, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        zip_source_close(src);
        if (done != bytes.size())
            throw Error("Cannot read the archive written in memory: " +
                        detail::ErrorText(zip_source_error(src)));
    }
};

Writer::Writer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

Writer Writer::OpenFile(const std::filesystem::path& path, Mode mode) {
    auto impl = std::make_unique<Impl>();
    impl->label = detail::Quoted(path.string());
    int code = 0;
    // Create truncates an existing file; any other mode opens an existing archive, checking its
    // consistency, or creates a new one.
    const int flags = mode == Mode::Create ? ZIP_CREATE | ZIP_TRUNCATE : ZIP_CREATE | ZIP_CHECKCONS;
    zip_t* za = zip_open(path.c_str(), flags, &code);
    if (!za)
        throw Error("Cannot open the archive " + impl->label +
                    " for writing: " + detail::ErrorText(code));
    impl->Attach(za);
    return Writer(std::move(impl));
}

Writer Writer::OpenMemory() {
    auto impl = std::make_unique<Impl>();
    impl->label = "in memory";
    const std::string failure = "Cannot create an archive in memory";
    impl->memory = detail::BufferSource(nullptr, 0, failure);
    // Without this extra reference, closing the archive would free the source and the written
    // bytes with it.
    zip_source_keep(impl->memory.get()); // one reference for the archive, one for us
    zip_error_t error;
    zip_error_init(&error);
    zip_t* za = zip_open_from_source(impl->memory.get(), ZIP_TRUNCATE, &error);
    if (!za) {
        // When opening fails, the reference taken for the archive is given back here.
        zip_source_free(impl->memory.get());
        const std::string reason = detail::ErrorText(&error);
        zip_error_fini(&error);
        throw Error(failure + ": " + reason);
    }
    impl->Attach(za);
    return Writer(std::move(impl));
}

void Writer::AddBytes(const std::string& name, std::string bytes, const EntryOptions& options) {
    impl_->Open();
    // A std::list never moves its strings when more are added, so the pointer handed to
    // BufferSource stays valid until Close.
    const std::string& content = impl_->contents.emplace_back(std::move(bytes));
    impl_->Add(name,
               detail::BufferSource(content.data(), content.size(),
                                    "Cannot add " + detail::Quoted(name) + " to the archive " +
                                        impl_->label),
               options);
}

void Writer::AddFile(const std::string& name, const std::filesystem::path& file,
                     const EntryOptions& options) {
    impl_->Open();
    std::error_code ec;
    // Checked here so an unreadable file is named now rather than failing later in Close.
    if (!std::filesystem::is_regular_file(file, ec) || access(file.c_str(), R_OK) != 0)
        throw Error("Cannot read the file " + detail::Quoted(file.string()));
    impl_->Add(
        name,
        detail::FileSource(file.c_str(), "Cannot read the file " + detail::Quoted(file.string())),
        options);
}

void Writer::Close(const Progress& progress, const CancelRequest& cancel) {
    // libzip writes nothing at all for an archive without entries
    const bool empty = zip_get_num_entries(impl_->Open(), 0) == 0;
    impl_->progress = progress;
    impl_->cancel = cancel;
    // Clears any failure left over so only one raised during this write is rethrown.
    impl_->failure = nullptr;
    if (!detail::Close(impl_->archive)) {
        const std::string reason = detail::ErrorText(zip_get_error(impl_->archive.get()));
        impl_->archive.reset(); // nothing half-written stays behind
        impl_->contents.clear();
        // A callback's own exception, such as Cancelled, is raised in place of libzip's generic
        // reason.
        if (impl_->failure)
            std::rethrow_exception(impl_->failure);
        throw Error("Cannot write the archive " + impl_->label + ": " + reason);
    }
    impl_->contents.clear();
    if (impl_->memory.get()) {
        if (empty)
            impl_->bytes = kEmptyArchive;
        else
            impl_->ReadMemory();
    }
}

std::string Writer::TakeBytes() {
    InternalCheck(!impl_->archive.get() && impl_->memory.get(),
                  "Only a closed archive written in memory has bytes");
    // The bytes are moved out, so only the first call is sure to get them.
    return std::move(impl_->bytes);
}

} // namespace pr::zip
