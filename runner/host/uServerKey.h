#pragma once
// The installed database server's registry key.
#include <string>

// "...\SERVER" when it exists, otherwise "...\SERVER_PLT".
std::string GetServerRegistryKey();
// The key may be read and written and holds a value "PATH".
bool IsServerKeyPresent();
