#include "window/SettingsFile.hpp"

#include "session/Texts.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/msg/Shell.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::gui {

namespace {

constexpr mode_t kOwnerOnlyFile = 0600;
constexpr mode_t kOwnerOnlyFolder = 0700;

QString KeyOf(std::string_view name)
{
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

/// Creates each missing folder of `path` with mode 0700; true when the
/// folder exists afterwards.
bool MakeFolders(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !MakeFolders(path.left(slash))) return false;
    return ::mkdir(path.constData(), kOwnerOnlyFolder) == 0 || errno == EEXIST;
}

/// Creates the file with mode 0600 when missing and sets it to 0600.
bool PrepareOwnerOnlyFile(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (!MakeFolders(folder)) return false;
    // Without blocking: a FIFO that appeared meanwhile is refused at once.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kOwnerOnlyFile);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, kOwnerOnlyFile) == 0;
    ::close(fd);
    return ok;
}

/// Why the file at `path` may not be read; empty when it may (or is missing).
std::string ReasonToRefuse(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return std::string(msg::kSettingsFileIsLink);
    try {
        // Opened without blocking, a regular file only, read up to the cap.
        ReadRegularFile(path, kMaxSettingsFileBytes);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

/// A free name beside `path` for the refused file.
std::filesystem::path AsideName(const std::filesystem::path& path)
{
    std::filesystem::path aside = path;
    aside += ".refused";
    struct stat st {};
    for (int n = 2; ::lstat(aside.c_str(), &st) == 0 && n < 1000; ++n) {
        aside = path;
        aside += ".refused-" + std::to_string(n);
    }
    return aside;
}

} // namespace

bool CheckSettingsFile(const QString& path)
{
    const std::filesystem::path file = PathOf(path);
    const std::string reason = ReasonToRefuse(file);
    if (reason.empty()) return true;
    const std::filesystem::path aside = AsideName(file);
    // Renaming moves the entry itself: a FIFO is not opened, a link's
    // target is not touched.
    if (std::rename(file.c_str(), aside.c_str()) != 0) {
        std::cerr << msg::SettingsFileRefused(file.string(), reason, SystemErrorText(errno)) << std::endl;
        return false;
    }
    std::cerr << msg::SettingsFileSetAside(file.string(), reason, aside.string()) << std::endl;
    return true;
}

QString DefaultSettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orvane/Orvane.conf");
}

shell::SettingsStore::Found QtSettingsStore::Read(std::string_view name, std::string& text)
{
    const QString key = KeyOf(name);
    if (!m_settings.contains(key)) return Found::Absent;
    const QVariant value = m_settings.value(key);
    // An INI file gives plain values as strings; lists ("a, b"), byte arrays
    // and other variants are not a single text.
    if (value.typeId() != QMetaType::QString) return Found::NotText;
    text = value.toString().toStdString();
    return Found::Text;
}

bool QtSettingsStore::Write(std::string_view name, std::string_view text)
{
    if (!m_settings.isWritable()) return false;
    m_settings.setValue(KeyOf(name), FromUtf8(text));
    return true;
}

std::unique_ptr<QSettings> OpenSettingsFile(const QString& path)
{
    if (!CheckSettingsFile(path) || !PrepareOwnerOnlyFile(path)) return nullptr;
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError) return nullptr;
    return settings;
}

bool CloseSettingsFile(QSettings& settings)
{
    settings.sync();
    const bool written = settings.status() == QSettings::NoError;
    // QSettings replaces the file by a new one: make sure it is the owner's only.
    ::chmod(QFile::encodeName(settings.fileName()).constData(), kOwnerOnlyFile);
    return written;
}

shell::LoadOutcome LoadUserSettingsFile(const QString& path, shell::UserSettings& values)
{
    const std::unique_ptr<QSettings> settings = OpenSettingsFile(path);
    if (!settings) return {};
    QtSettingsStore store(*settings);
    return shell::LoadUserSettings(store, values);
}

bool SaveUserSettingsFile(const QString& path, const shell::UserSettings& values)
{
    const std::unique_ptr<QSettings> settings = OpenSettingsFile(path);
    if (!settings) return false;
    QtSettingsStore store(*settings);
    const bool all = shell::SaveUserSettings(store, values) == shell::kSettingCount;
    return CloseSettingsFile(*settings) && all;
}

} // namespace orvane::gui
