#pragma once
// Blob steps: a ".bfb" package (a plain zip) holds one XML descriptor and one data entry per
// value; each "table" element of the descriptor updates one large-object column of the rows
// its "key_field" elements select, on the runner's session and in the run's transaction.
#include "runner/steps/cTEZExecutor.h"

#include "platform/xml/Document.h"
#include "platform/zip/Reader.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The value's column type: binary (bytea) unless the descriptor says CLOB (text).
inline constexpr int kBlobTypeCode = 113;
inline constexpr int kClobTypeCode = 112;

// One "table" element of a descriptor, as BuildUpdate reads it.
struct TrBlobUpdate {
    std::string DataEntry; // blob_field text + ".vbv"
    // The update as the log shows it: "begin\r  update T\r  set    C = :blob_field\r  where
    // K = 'v';\rend;" (values quoted as SQL literals); empty for an element without children.
    std::string BlockText;
    int TypeCode = kBlobTypeCode;
    std::string Table;
    std::string Column;
    std::vector<std::pair<std::string, std::string>> Keys; // column, value
};

class TcBlobExecutor : public TcBaseExecutor {
  public:
    // True when every update ran without a database error. A package that is not a zip, has no
    // descriptor or more than one raises pr::Error (the run ends); so does a descriptor that is
    // not well-formed. A step that is not a memory stream is left alone (true).
    bool Execute(const TrExecutorParams& params) override;

    static TrBlobUpdate BuildUpdate(const pr::xml::Element& table);
    // The statement sent for an update: the block's update with the value and every key value
    // bound as parameters, so no value can change the statement.
    static std::string UpdateStatement(const TrBlobUpdate& update);
    // The block text as the log shows it: every line ended by CR LF.
    static std::string LoggedBlockText(const std::string& blockText);

  private:
    void OpenBlobPackage();
    void CloseBlobPackage() noexcept;
    void LoadDescriptor();
    bool ApplyDescriptor();
    bool ApplyUpdate(const TrBlobUpdate& update);
    // The first entry of that file name (letter case ignored); empty when there is none.
    std::string LoadLobData(const std::string& entryName) const;

    std::optional<pr::zip::Reader> package_;
    std::optional<pr::xml::Document> descriptor_;
};
