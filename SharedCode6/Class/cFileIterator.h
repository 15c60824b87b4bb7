#pragma once
// A list of the entries of a folder that match file masks, walked with a cursor.
#include <string>
#include <vector>

class IFileIterator {
  public:
    virtual ~IFileIterator() = default;
    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual bool IsEOF() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual std::string GetCurrent() = 0;
    virtual void Fill(const std::string& folder, const std::vector<std::string>& masks,
                      bool recursive) = 0;
};

class TcFileIterator : public IFileIterator {
  public:
    // Index 0, so an empty list is at its end at once.
    void First() override { index_ = 0; }
    void Last() override { index_ = Count() - 1; }
    // At most the count.
    void Next() override;
    // At least -1.
    void Prior() override;
    bool IsEOF() const override { return index_ >= Count(); }
    bool IsEmpty() const override { return files_.empty(); }
    // The entry at the cursor; a cursor before the list moves to the first entry, one past it
    // to the last. Empty for an empty list.
    std::string GetCurrent() override;
    // The full names of the folder's entries (files, folders and links, hidden ones too)
    // matching each mask in turn, letter case ignored, in name order for each mask; with
    // recursive, those of its subfolders as well (links are not followed). A missing folder
    // gives an empty list. The cursor goes back before the list.
    void Fill(const std::string& folder, const std::vector<std::string>& masks,
              bool recursive) override;

  private:
    long Count() const { return static_cast<long>(files_.size()); }

    std::vector<std::string> files_;
    long index_ = -1;
};
