#include "window/SettingsFile.hpp"

#include "window/Texts.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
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
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kOwnerOnlyFile);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, kOwnerOnlyFile) == 0;
    ::close(fd);
    return ok;
}

} // namespace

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
    if (!PrepareOwnerOnlyFile(path)) return nullptr;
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
    const bool all = shell::SaveUserSettings(store, values) == shell::kUserSettingNames.size();
    return CloseSettingsFile(*settings) && all;
}

} // namespace orvane::gui
