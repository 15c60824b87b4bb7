#pragma once
// What became of a run's safety net, for its report: the backup taken before the run and the
// restore after a failed one.
#include <cstdint>
#include <optional>
#include <string>

enum class TNetOutcome : uint8_t {
    NotRequested, // the run takes no backup
    NotRun,       // asked for, but the run ended before its turn; a restore: none was needed
    Done,         // the backup was taken; the database was restored
    Failed,
};

struct TNetRecord {
    TNetOutcome Outcome = TNetOutcome::NotRequested;
    std::optional<double> Seconds; // how long it ran
    std::string Reason;            // why it failed (CR LF between lines)
};

struct TBackupRecord : TNetRecord {
    std::string Archive;
    std::optional<uint64_t> Bytes; // the archive's size once taken
    // The preparation's estimate of the archive and the space free for it, in megabytes.
    std::optional<uint64_t> EstimateMB;
    std::optional<uint64_t> FreeMB;
};
