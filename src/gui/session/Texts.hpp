#pragma once

// The message texts of the core (UTF-8 std::string) as the widgets show
// them: hints cut at their "|", the carriage returns of captions and hints
// turned into line breaks, and "name|patterns" file filters in Qt's form.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::gui {

/// A text of the core (UTF-8) as a QString.
inline QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A caption, hint or menu text of the core in the user's language: its
/// translation in the context "CoreText" of the loaded translations, or the
/// core's own text. Texts that already hold both languages have no
/// translation and stay as they are.
QString Translated(std::string_view text);

/// Text with every line end ("\r\n", "\n\r", "\r" or "\n") as one "\n".
QString DisplayText(const QString& text);

/// The tooltip of a hint: the text before the first "|", with line ends
/// as line breaks.
QString ToolTipOf(const QString& hint);
inline QString ToolTipOf(std::string_view hint)
{
    return ToolTipOf(Translated(hint));
}

/// "All maps (*.qvm;*.qvo)|*.qvm;*qvo|..." as Qt's "All maps (*.qvm *qvo);;...":
/// each name keeps its words and takes the patterns of its pair.
QString QtFileFilter(const QString& filter);

/// The user's decimal separator for numbers shown to the user ('.' when
/// the locale's is not a single ASCII character).
char UserDecimalSeparator();

/// A path as the widgets show it, and back.
QString PathText(const std::filesystem::path& path);
std::filesystem::path PathOf(const QString& text);

/// The local files among dropped addresses (file:// URLs), as paths.
std::vector<std::string> LocalPathsOf(const QList<QUrl>& urls);

} // namespace orvane::gui
