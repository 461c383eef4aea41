// What a screen reader and a Russian-speaking user meet in the window: an
// accessible name on every control, and the captions in the user's
// language through the translations built with the program.

#include "GuiFixture.hpp"

#include "converter/ConverterPage.hpp"
#include "mappage/MapPage.hpp"
#include "mappage/MapView.hpp"
#include "session/Texts.hpp"
#include "session/Translations.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "util/msg/MapControls.hpp"
#include "util/msg/RegionCompile.hpp"
#include "window/MainWindow.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;

namespace {

QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

/// Whether `widget` is a part of a compound control (the line edit of a
/// spin box, the scroll bars and viewport of a list), which the control
/// names for the screen reader.
bool InsideCompound(const QWidget* widget, const QWidget* top)
{
    for (const QWidget* up = widget->parentWidget(); up && up != top; up = up->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(up) || qobject_cast<const QComboBox*>(up) ||
            qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QTabBar*>(up))
            return true;
    return false;
}

/// The controls of `top` a user acts on: buttons, edits, sliders, lists,
/// and whatever else takes the keyboard's focus. Tab widgets hand their
/// focus to their tab bars, which are Qt's own and name each tab by its
/// caption.
QList<QWidget*> InteractiveControls(QWidget* top)
{
    QList<QWidget*> controls;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (InsideCompound(w, top) || qobject_cast<QTabBar*>(w) || qobject_cast<QTabWidget*>(w) ||
            qobject_cast<QScrollBar*>(w))
            continue;
        if (w->objectName() == QStringLiteral("qt_toolbar_ext_button")) continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                             w->focusPolicy() != Qt::NoFocus;
        if (control) controls << w;
    }
    return controls;
}

/// The captions a user reads on `top`: labels, buttons, group titles, tab
/// captions and the actions' texts.
QStringList VisibleCaptions(QWidget* top)
{
    QStringList captions;
    for (QLabel* w : top->findChildren<QLabel*>()) captions << w->text();
    for (QAbstractButton* w : top->findChildren<QAbstractButton*>()) captions << w->text();
    for (QGroupBox* w : top->findChildren<QGroupBox*>()) captions << w->title();
    for (QTabWidget* w : top->findChildren<QTabWidget*>())
        for (int i = 0; i < w->count(); ++i) captions << w->tabText(i);
    for (QAction* a : top->findChildren<QAction*>()) captions << a->text();
    return captions;
}

/// The program's translations as the build leaves them for the tests:
/// share/orvane/translations at the top of the build tree.
QStringList BuildTreeTranslations()
{
    return TranslationFolders(QCoreApplication::applicationDirPath());
}

} // namespace

class WindowLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { RemoveTranslations(); }

    // Every control of both pages, the toolbar's buttons, the map view and
    // the status panels have a spoken name: neither empty, nor the object
    // name, nor a hint read out as a name.
    void EveryControlHasAnAccessibleName()
    {
        WindowFixture f;
        MainWindow& window = *f.window;
        QList<QWidget*> controls = InteractiveControls(window.Converter()) + InteractiveControls(window.Map());
        QVERIFY(controls.size() > 30);
        for (QLabel* panel : window.statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            controls << panel;
        QVERIFY(controls.contains(&window.Map()->View()));
        QStringList unnamed;
        for (QWidget* control : controls) {
            const QString name = AccessibleName(control).trimmed();
            if (name.isEmpty() || name == control->objectName() || name == control->toolTip())
                unnamed << QStringLiteral("%1 (%2): \"%3\"")
                               .arg(control->objectName(), QString::fromLatin1(control->metaObject()->className()),
                                    name);
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));

        // The offsets and the sliders say what they set, not the caption of
        // the group they lie in.
        ConverterPage* converter = window.Converter();
        QVERIFY(AccessibleName(Child<QLineEdit>(converter, "offsetXEdit")).contains(QStringLiteral("dX")));
        QVERIFY(AccessibleName(Child<QLineEdit>(converter, "offsetYEdit")).contains(QStringLiteral("dY")));
        QCOMPARE(AccessibleName(Child<QSlider>(converter, "qualitySlider")), Translated(msg::kJpegCompressionLabel));
        QCOMPARE(AccessibleName(Child<QSlider>(converter, "levelsSlider")), Translated(msg::kLevelsLabel));
        QVERIFY(AccessibleName(Child<QSlider>(window.Map(), "zoomSlider")) !=
                AccessibleName(Child<QSlider>(converter, "qualitySlider")));
    }

    // Under a Russian locale the window's captions are Russian; under
    // English they are the program's own texts; texts that carry both
    // languages stay as they are.
    void CaptionsFollowTheLocale()
    {
        QVERIFY(!InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates), BuildTreeTranslations()));
        {
            WindowFixture f;
            ConverterPage* converter = f.window->Converter();
            auto* pages = Child<QTabWidget>(f.window.get(), "topPages");
            QCOMPARE(pages->tabText(0), QStringLiteral("Convertor"));
            QCOMPARE(Child<QCheckBox>(converter, "grayscaleCheck")->text(), QStringLiteral("Grayscale"));
            QCOMPARE(Child<QGroupBox>(converter, "mapFitGroup")->title(), QStringLiteral(" Map fit "));
        }

        QVERIFY(InstallTranslations(QLocale(QLocale::Russian, QLocale::Russia), BuildTreeTranslations()));
        WindowFixture f;
        MainWindow& window = *f.window;
        ConverterPage* converter = window.Converter();
        MapPage* map = window.Map();
        auto* pages = Child<QTabWidget>(&window, "topPages");
        QCOMPARE(pages->tabText(0), QStringLiteral("Конвертер"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Карта"));
        QCOMPARE(Child<QCheckBox>(converter, "grayscaleCheck")->text(), QStringLiteral("Оттенки серого"));
        QCOMPARE(Child<QCheckBox>(map, "onlineCheck")->text(), QStringLiteral("В сети"));
        QCOMPARE(Child<QPushButton>(map, "compileMapButton")->text(), QStringLiteral("Собрать карту..."));
        QCOMPARE(Child<QAction>(&window, "exitAction")->text(), QStringLiteral("Выход"));
        // A hint that holds both languages is the program's own text.
        QCOMPARE(Child<QCheckBox>(converter, "grayscaleCheck")->toolTip(), DisplayText(FromUtf8(msg::kGrayscaleHint)));

        // No English caption is left: every caption with a letter of the
        // Latin alphabet is a name, a number or a format that stays.
        const QStringList kept = {QStringLiteral("GPS"), QStringLiteral("dX"), QStringLiteral("dY"),
                                  QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("Orig"),
                                  QStringLiteral("GoogleMV"), QStringLiteral("Vistrel"), QStringLiteral("Mb")};
        // The compile tab's figures before a region is chosen.
        const QStringList placeholders = {FromUtf8(msg::kMapDimInitial), FromUtf8(msg::kTileCountInitial)};
        QStringList english;
        for (const QString& caption : VisibleCaptions(&window)) {
            if (placeholders.contains(caption)) continue;
            QString rest = caption;
            for (const QString& word : kept) rest.remove(word);
            const bool latin = std::any_of(rest.begin(), rest.end(),
                                           [](QChar c) { return c.unicode() < 128 && c.isLetter(); });
            const bool cyrillic = std::any_of(rest.begin(), rest.end(),
                                              [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
            if (latin && !cyrillic) english << caption;
        }
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
    }
};

QTEST_MAIN(WindowLanguageTest)
#include "WindowLanguage_test.moc"
