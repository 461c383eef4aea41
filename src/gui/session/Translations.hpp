#pragma once

// The window's translations, loaded for the user's language at start: the
// program's own "orvane-studio_<lang>.qm" (the window's texts) and
// "orvane-studio-core_<lang>.qm" (the captions and hints of the core), and
// Qt's "qtbase_<lang>.qm".

#include <QLocale>
#include <QString>
#include <QStringList>

namespace orvane::gui {

/// The folders searched for the program's translations, first found wins:
/// "share/orvane/translations" beside the program's folder (an installed
/// program in .../bin), then two and three folders up (the build tree,
/// where the program sits in src/cli and the translations in the top
/// build folder).
QStringList TranslationFolders(const QString& programFolder);

/// Installs on the running application the translations of `locale`'s
/// languages found in `folders`, and Qt's own for the same language.
/// Returns whether the program's translation was found; English, which
/// the texts are written in, needs none and returns false.
bool InstallTranslations(const QLocale& locale, const QStringList& folders);

/// Takes every translation InstallTranslations installed off again.
void RemoveTranslations();

} // namespace orvane::gui
