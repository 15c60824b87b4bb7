/*
 * Picks the server's registry key, the first constant when that key exists and the second
 * otherwise. It then tests that the picked key can be read and written and holds a PATH string.
 */
#include "runner/host/uServerKey.h"

#include "platform/registry/RegistryFile.h"

namespace {

const char* const kServerKey = "SOFTWARE\\Mirelta\\InstalledComponents\\SERVER";
const char* const kServerPltKey = "SOFTWARE\\Mirelta\\InstalledComponents\\SERVER_PLT";

} // namespace

std::string GetServerRegistryKey() {
    return pr::registry::RegistryFile().KeyExists(kServerKey) ? kServerKey : kServerPltKey;
}

bool IsServerKeyPresent() {
    const pr::registry::RegistryFile registry;
    const std::string key = GetServerRegistryKey();
    return registry.CanReadWrite() && registry.KeyExists(key) &&
           registry.ReadString(key, "PATH").has_value();
}
