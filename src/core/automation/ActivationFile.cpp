#include "automation/ActivationFile.hpp"

#include "automation/AutomationRules.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/msg/Automation.hpp"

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
        // Written under a fresh name of its own beside the file and renamed
        // over it: nothing planted at the file or beside it is followed or
        // opened, and the bus never reads half a file.
        try {
            WriteWholeFile(file, ActivationFileText(programPath));
        } catch (const Error& e) {
            return {false, msg::AutomationRegistrationFailed(file.string(), e.what())};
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
