#pragma once
// Collects what went wrong with an archive while it was written, tested or read, and reports it
// as one error message.
#include <cstdint>
#include <string>
#include <vector>

class IApplicationParams;

// Names a damaged entry by its index.
class IArchivFileReference {
  public:
    virtual ~IArchivFileReference() = default;
    virtual void GetArchivFileName(uint64_t index, std::string& name) = 0;
};

// Why a file was skipped.
enum class TSkipReason { Open, Create, Other };
// What the archiver assumed of an incomplete archive.
enum class TIncompleteZipMode { MissingParts, Damaged, NotZip };

class TcBadArchivHandler {
  public:
    // Empties the lists; the error-seen flag stays.
    void Clear();
    void SetArchivFileReference(IArchivFileReference* reference) { reference_ = reference; }

    void DoSkippingFile(const std::string& fileName, TSkipReason reason);
    void DoBadCRC(uint64_t index);
    void DoInCompleteZip(TIncompleteZipMode mode);

    bool HasError() const { return errorSeen_; }
    const std::vector<std::string>& Skipped() const { return skipped_; }
    const std::vector<std::string>& BadCrc() const { return badCrc_; }
    const std::vector<std::string>& Incomplete() const { return incomplete_; }

    // How an entry is named when nothing tells its name.
    static std::string IndexText(uint64_t index);

    // Once an error was seen: one error message with every non-empty list.
    void ReportErrors(IApplicationParams& params) const;

  private:
    std::vector<std::string> skipped_;
    std::vector<std::string> notFound_; // nothing here fills it
    std::vector<std::string> badCrc_;
    std::vector<std::string> incomplete_;
    bool errorSeen_ = false;
    IArchivFileReference* reference_ = nullptr;
};
