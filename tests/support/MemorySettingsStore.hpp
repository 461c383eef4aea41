#pragma once

// Settings held in memory for the tests of what reads and writes a settings
// group; a value "<list>" stands for one that is not a single text.

#include "shell/UserSettings.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

class MemorySettingsStore final : public shell::SettingsStore {
public:
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> written; // names, in writing order
    bool refuse = false;

    Found Read(std::string_view name, std::string& text) override
    {
        const auto it = values.find(name);
        if (it == values.end()) return Found::Absent;
        if (it->second == "<list>") return Found::NotText;
        text = it->second;
        return Found::Text;
    }
    bool Write(std::string_view name, std::string_view text) override
    {
        written.emplace_back(name);
        if (refuse) return false;
        values[std::string(name)] = std::string(text);
        return true;
    }
};

} // namespace orvane::test
