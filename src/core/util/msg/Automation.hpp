#pragma once

// Texts of the automation server on the D-Bus session bus: the refusals of
// its properties, its answers, the question before closing while clients
// are attached, and what the start modes print.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

// ---- property refusals --------------------------------------------------------------
inline constexpr std::string_view kValueTooBigForQuality = "Value too big for Quality";
inline constexpr std::string_view kValueTooBigForScales = "Value too big for Scales";
inline constexpr std::string_view kValueTooSmall = "Value too small";
inline constexpr std::string_view kValueTooBigForMapFit = "Value is too big for MapFit";

/// A merge list index outside 0 to count - 1.
inline std::string ListIndexOutOfBounds(std::int32_t index)
{
    return "List index out of bounds (" + std::to_string(index) + ")";
}

/// A path argument longer than the system allows a path to be.
inline std::string PathTooLong(std::size_t bytes, std::size_t limit)
{
    return "A path of " + std::to_string(bytes) + " bytes was refused: the system allows at most " +
           std::to_string(limit) + " bytes";
}

/// ConvertToGM with an empty folder (it would name the root folder).
inline constexpr std::string_view kGoogleMvFolderEmpty = "No folder given for the GoogleMV cache";
/// A D-Bus call the interface does not have.
inline std::string UnknownAutomationMember(const std::string& interfaceName, const std::string& member)
{
    return "No member " + member + " in interface " + interfaceName;
}
/// Arguments of a call that do not match the member's signature.
inline std::string WrongAutomationArguments(const std::string& member, const std::string& expected)
{
    return "Wrong arguments for " + member + ": expected (" + expected + ")";
}

/// A string argument beyond kMaxAutomationStringLength (InvalidArgs).
inline std::string AutomationArgumentTooLong(const std::string& member, std::int64_t length, std::int64_t limit)
{
    return "An argument of " + member + " is " + std::to_string(length) + " characters long; at most " +
           std::to_string(limit) + " are accepted";
}

/// A conversion stopped by the Cancel button of the progress page.
inline constexpr std::string_view kAutomationOperationAborted = "Operation aborted";
/// Errors of the D-Bus protocol (their error names are the bus's own).
inline std::string UnknownAutomationProperty(const std::string& interfaceName, const std::string& property)
{
    return "No property " + property + " in interface " + interfaceName;
}
inline std::string AutomationPropertyReadOnly(const std::string& property)
{
    return "Property " + property + " can only be read";
}
inline std::string WrongAutomationPropertyType(const std::string& property, const std::string& expected)
{
    return "Property " + property + " takes a value of type " + expected;
}

/// What a method that succeeded answers.
inline constexpr std::string_view kAutomationOk = "OK";

// ---- closing while clients are attached ----------------------------------------------
inline constexpr std::string_view kAutomationCloseCaption = "Automation Server Warning";
inline constexpr std::string_view kAutomationCloseQuestion =
    "Other programs are still using this program through its automation interface on D-Bus "
    "(OrvaneEditor.AutoApplication). Closing it may make those programs fail.\n\n"
    "Are you sure you want to close this application?";

// ---- start modes (standard output and standard error) ----------------------------------
inline std::string AutomationRegistered(const std::string& serviceFile)
{
    return "Registered the D-Bus activation file " + serviceFile;
}
inline std::string AutomationUnregistered(const std::string& serviceFile)
{
    return "Removed the D-Bus activation file " + serviceFile;
}
inline std::string AutomationNotRegistered(const std::string& serviceFile)
{
    return "There was no D-Bus activation file " + serviceFile;
}
inline std::string AutomationRegistrationFailed(const std::string& serviceFile, const std::string& cause)
{
    return "Could not write the D-Bus activation file " + serviceFile + ": " + cause;
}
inline std::string AutomationUnregistrationFailed(const std::string& serviceFile, const std::string& cause)
{
    return "Could not remove the D-Bus activation file " + serviceFile + ": " + cause;
}
inline constexpr std::string_view kAutomationNoDataHome =
    "Neither XDG_DATA_HOME nor HOME names a folder for the D-Bus activation file";
inline constexpr std::string_view kAutomationNameTaken =
    "The bus name OrvaneEditor.AutoApplication belongs to another running instance: this one runs as a plain "
    "window, without the automation interface.";
inline std::string AutomationNoSessionBus(const std::string& cause)
{
    return "No D-Bus session bus (" + cause + "): this instance runs without the automation interface.";
}

} // namespace orvane::msg
