/*
 * Adapts the core's UTF-8 texts to what Qt's widgets expect. It looks texts up under the
 * "CoreText" translation context, turns every line-end form into "\n", cuts hints at their bar and
 * rewrites "name|patterns" filters into Qt's ";;" form. It also gives the locale's decimal
 * separator and converts between QString, filesystem paths and dropped URLs.
 */
#include "session/Texts.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>

namespace orvane::gui {

QString Translated(std::string_view text)
{
    const QByteArray source(text.data(), static_cast<qsizetype>(text.size()));
    // The view is copied into a QByteArray because translate needs a null-terminated string, and a
    // string_view need not end in one.
    return QCoreApplication::translate("CoreText", source.constData());
}

QString DisplayText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            // A pair of different line-end characters counts once.
            if (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c) ++i;
            out += u'\n';
        } else {
            out += c;
        }
    }
    return out;
}

QString ToolTipOf(const QString& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    // A hint without a bar is used whole.
    return DisplayText(bar < 0 ? hint : hint.left(bar));
}

QString QtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Parts go in name/pattern pairs. "Maps (*.a;*.b)|*.a;*.b" gives "Maps (*.a *.b)". A name with
    // no pattern after it is dropped by the i + 1 test.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const qsizetype open = name.lastIndexOf(u'(');
        // The name's own trailing "(...)" is cut, so the patterns are not listed twice.
        if (open >= 0 && name.endsWith(u')')) name = name.left(open);
        name = name.trimmed();
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        entries << name + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return entries.join(QStringLiteral(";;"));
}

char UserDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // A separator longer than one character or outside ASCII falls back to '.'.
    return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode()) : '.';
}

QString PathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

std::filesystem::path PathOf(const QString& text)
{
    return std::filesystem::path(text.toStdString());
}

std::vector<std::string> LocalPathsOf(const QList<QUrl>& urls)
{
    std::vector<std::string> paths;
    // URLs that are not local files are skipped.
    for (const QUrl& url : urls)
        if (url.isLocalFile()) paths.push_back(PathOf(url.toLocalFile()).string());
    return paths;
}

} // namespace orvane::gui
