/*
 * Loads QTranslator files for a locale from candidate folders. Each installed translator is kept
 * in a function-local static list, so it lives until RemoveTranslations takes it off the
 * application and frees it. InstallTranslations stops at the first folder that holds the program's
 * file and adds the core's file from that same folder. It then tries Qt's own file from Qt's
 * translations path, whatever was found.
 */
#include "session/Translations.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace orvane::gui {

namespace {

// The translators installed on the application, owned here for its life.
std::vector<std::unique_ptr<QTranslator>>& Installed()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

bool Install(const QLocale& locale, const QString& fileName, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    // QTranslator::load builds names from the file name, "_" and the locale's languages. A
    // translator that fails to load or install is freed when this returns.
    if (!translator->load(locale, fileName, QStringLiteral("_"), folder)) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    Installed().push_back(std::move(translator));
    return true;
}

} // namespace

QStringList TranslationFolders(const QString& programFolder)
{
    const QDir program(programFolder);
    QStringList folders;
    // Example: for "/opt/o/bin" the candidates are "/opt/o/share/orvane/translations", then
    // "/opt/share/orvane/translations", then "/share/orvane/translations".
    for (const char* up : {"..", "../..", "../../.."})
        folders << QDir::cleanPath(program.filePath(QString::fromLatin1(up) + QStringLiteral("/share/orvane/translations")));
    return folders;
}

bool InstallTranslations(const QLocale& locale, const QStringList& folders)
{
    // For English or C the function returns at once, so not even Qt's own file is installed.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
    bool found = false;
    for (const QString& folder : folders) {
        if (Install(locale, QStringLiteral("orvane-studio"), folder)) {
            // The core file's result is ignored; `found` depends on the program's file alone.
            Install(locale, QStringLiteral("orvane-studio-core"), folder);
            found = true;
            break;
        }
    }
    // Qt's own texts (the standard buttons of message boxes and file
    // dialogs), where the system has them.
    Install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return found;
}

void RemoveTranslations()
{
    for (const std::unique_ptr<QTranslator>& translator : Installed())
        QCoreApplication::removeTranslator(translator.get());
    Installed().clear();
}

} // namespace orvane::gui
