#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Walks a list of service scripts.
class IScriptIterator {
  public:
    virtual ~IScriptIterator() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    // Another script follows the current one.
    virtual bool HasNext() = 0;
    // Text and file name of the current script; empty when the list is empty.
    virtual std::string GetScript() = 0;
    virtual std::string GetName() = 0;
};

// The built-in maintenance scripts, file name to script text, in table order.
class TcServiceScripts {
  public:
    // Answers the string of a table identifier (empty when there is none).
    using StringTable = std::function<std::string(int id)>;

    // Loads the program's own table.
    TcServiceScripts();
    // Loads another table (tests). A first entry that is not a decimal integer raises pr::Error.
    explicit TcServiceScripts(StringTable table);

    // Fills the list from the table; answers whether it holds a script.
    bool LoadFromResources();
    // A script of that name exists; letter case is ignored.
    bool Contains(std::string_view fileName) const;
    // A new iterator on the first script; it must not outlive the list.
    std::unique_ptr<IScriptIterator> GetIterator() const;

    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    const std::pair<std::string, std::string>& Item(std::size_t index) const {
        return items_.at(index);
    }

  private:
    std::vector<std::pair<std::string, std::string>>::iterator Find(std::string_view name);

    StringTable table_;
    std::vector<std::pair<std::string, std::string>> items_; // name, text
};

class TcScriptIterator : public IScriptIterator {
  public:
    explicit TcScriptIterator(const TcServiceScripts& scripts) : scripts_(scripts) {}

    void First() override { index_ = 0; }
    void Next() override { ++index_; }
    bool HasNext() override { return index_ + 1 < scripts_.Count(); }
    std::string GetScript() override;
    std::string GetName() override;

  private:
    const TcServiceScripts& scripts_;
    std::size_t index_ = 0;
};
