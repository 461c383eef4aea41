#pragma once

// Shared helpers of the window tests.

#include "conversion/MapFixture.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvane::gui {
class MainWindow;
} // namespace orvane::gui

namespace orvane::gui::test {

/// Sets an environment variable for the life of the object (unset when
/// `value` is empty), then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

/// Waits (running the event loop) until the window's job has ended.
bool WaitForJob(MainWindow& window, int timeoutMs = 120000);

/// Runs the command-line program built in the same tree; returns its exit
/// code, with its output in `output` when given.
int RunCli(const QStringList& arguments, QString* output = nullptr);

/// Every file below `folder` with its bytes, by path relative to it.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder);

/// A calibrated map (2400 x 2000 JPEG, base level 14) in `dir`; returns
/// the .map path.
std::filesystem::path WriteTestMap(const std::filesystem::path& dir, const std::string& stem = "sheet",
                                   double centreLon = 37.6, double centreLat = 55.75);

QString Text(const std::filesystem::path& path);

} // namespace orvane::gui::test
