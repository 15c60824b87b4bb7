/*
 * Wraps libzip handles: it closes an archive so that its owner stops discarding it, builds sources
 * that raise Error on failure, and turns libzip errors into text.
 */
#include "platform/zip/Handles.h"

#include "platform/zip/Error.h"

namespace pr::zip::detail {

bool Close(Archive& archive) noexcept {
    if (zip_close(archive.get()) != 0)
        return false;
    // A successful zip_close frees the archive, so the pointer is released to keep the discarder
    // away from it.
    static_cast<void>(archive.release()); // closed: nothing is left to discard
    return true;
}

namespace {

Source Checked(zip_source_t* source, zip_error_t& error, const std::string& what) {
    // The reason is copied before zip_error_fini releases the error, which nothing would free once
    // the throw leaves.
    if (!source) {
        const std::string reason = ErrorText(&error);
        zip_error_fini(&error);
        throw Error(what + ": " + reason);
    }
    return Source(source);
}

} // namespace

Source BufferSource(const void* data, std::uint64_t size, const std::string& what) {
    zip_error_t error;
    zip_error_init(&error);
    return Checked(zip_source_buffer_create(data, size, 0, &error), error, what);
}

Source FileSource(const char* path, const std::string& what) {
    zip_error_t error;
    zip_error_init(&error);
    return Checked(zip_source_file_create(path, 0, -1, &error), error, what);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string ErrorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

} // namespace pr::zip::detail
