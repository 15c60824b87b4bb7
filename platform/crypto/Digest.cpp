#include "platform/crypto/Digest.h"

#include "platform/core/Error.h"

#include <gcrypt.h>

namespace pr::crypto {
namespace {

// The library wants its version check to run once before any other call.
void EnsureInitialised() {
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            throw pr::Error("libgcrypt is older than the version the program was built with");
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
}

} // namespace

Gost94Digest GostR3411_94(std::string_view bytes) {
    EnsureInitialised();
    Gost94Digest digest{};
    static_assert(sizeof digest == 32);
    gcry_md_hash_buffer(GCRY_MD_GOSTR3411_94, digest.data(), bytes.data(), bytes.size());
    return digest;
}

} // namespace pr::crypto
