#pragma once
// The server's identities of the built-in types the program reads and binds.

namespace pr::db::oid {

inline constexpr unsigned kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
                          kOid = 26, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043,
                          kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

} // namespace pr::db::oid
