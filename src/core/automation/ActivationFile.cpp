#include "automation/ActivationFile.hpp"

#include "automation/AutomationRules.hpp"
#include "util/msg/Automation.hpp"

#include <fstream>
#include <system_error>

namespace orvane::automation {

RegistrationOutcome RegisterActivationFile(const std::filesystem::path& dataHome,
                                           const std::filesystem::path& programPath) noexcept
{
    try {
        if (dataHome.empty()) return {false, std::string(msg::kAutomationNoDataHome)};
        const std::filesystem::path file = ActivationFilePath(dataHome);
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return {false, msg::AutomationRegistrationFailed(file.string(), error.message())};
        // Written beside and renamed, so the bus never reads half a file.
        const std::filesystem::path partial = file.string() + ".partial";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << ActivationFileText(programPath);
            out.close();
            if (!out) {
                std::filesystem::remove(partial, error);
                return {false, msg::AutomationRegistrationFailed(file.string(), "write failed")};
            }
        }
        std::filesystem::rename(partial, file, error);
        if (error) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return {false, msg::AutomationRegistrationFailed(file.string(), error.message())};
        }
        return {true, msg::AutomationRegistered(file.string())};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

RegistrationOutcome UnregisterActivationFile(const std::filesystem::path& dataHome) noexcept
{
    try {
        if (dataHome.empty()) return {false, std::string(msg::kAutomationNoDataHome)};
        const std::filesystem::path file = ActivationFilePath(dataHome);
        std::error_code error;
        const bool removed = std::filesystem::remove(file, error);
        if (error) return {false, msg::AutomationUnregistrationFailed(file.string(), error.message())};
        return {true,
                removed ? msg::AutomationUnregistered(file.string()) : msg::AutomationNotRegistered(file.string())};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

} // namespace orvane::automation
