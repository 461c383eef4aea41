#include "GuiFixture.hpp"

#include "support/TempDir.hpp"
#include "window/MainWindow.hpp"

#include <QProcess>
#include <QSignalSpy>

namespace orvane::gui::test {

ScopedEnv::ScopedEnv(const char* name, const QString& value) : m_name(name)
{
    if (qEnvironmentVariableIsSet(name)) m_previous = qgetenv(name);
    if (value.isEmpty()) qunsetenv(name);
    else qputenv(name, value.toUtf8());
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous) qputenv(m_name.constData(), *m_previous);
    else qunsetenv(m_name.constData());
}

bool WaitForJob(MainWindow& window, int timeoutMs)
{
    if (!window.JobRunning()) return true;
    QSignalSpy finished(&window, &MainWindow::JobFinished);
    return finished.wait(timeoutMs);
}

int RunCli(const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVANE_CLI_PATH), arguments);
    if (!process.waitForFinished(300000)) return -1;
    if (output) *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = orvane::test::ReadFile(entry.path());
    return files;
}

std::filesystem::path WriteTestMap(const std::filesystem::path& dir, const std::string& stem, double centreLon,
                                   double centreLat)
{
    orvane::test::MapSheet sheet;
    sheet.centreLon = centreLon;
    sheet.centreLat = centreLat;
    // Big enough for two levels with Ignore border (four tiles a side at
    // the coarser level).
    sheet.width = 2400;
    sheet.height = 2000;
    sheet.imageName = stem + ".jpg";
    return orvane::test::WriteMap(dir, stem, sheet);
}

QString Text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace orvane::gui::test
