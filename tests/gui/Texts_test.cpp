// The pure helpers of the window: how hints become tooltips, how the core's
// file filters become Qt's, which keys the offset fields take, and the
// strips of the about window's animation.

#include "session/Texts.hpp"
#include "converter/ConverterPage.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "window/AboutBox.hpp"

#include <QTest>

using namespace orvane;
using namespace orvane::gui;

class TextsTest : public QObject {
    Q_OBJECT

private slots:
    void toolTipOfHint_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("plain") << FromUtf8(msg::kAboutHint) << QStringLiteral("About program");
        QTest::newRow("cutAtBar") << FromUtf8(msg::kImportHint) << QStringLiteral("Load map to view in tab Map");
        // Cutting at the bar keeps the two blanks in front of it: the tooltip ends in two spaces.
        QTest::newRow("barAfterBlanks") << FromUtf8(msg::kSetOnMapHint)
                                        << QStringLiteral(
                                               "Указать на карте границы создаваемой карты (кликни и тяни)  ");
        QTest::newRow("carriageReturnsBreakLines")
            << FromUtf8(msg::kGrayscaleHint)
            << QStringLiteral("Чтобы получить черно-белую карту\nCreate black-white map");
        // "\n\r", "\r\n" and a lone "\r" each become one "\n", so "a\n\rb\r\nc\rd" gives four
        // lines.
        QTest::newRow("lineFeedCarriageReturnIsOneBreak")
            << QStringLiteral("a\n\rb\r\nc\rd") << QStringLiteral("a\nb\nc\nd");
        // Two carriage returns in a row are two breaks, giving an empty line between a and b.
        QTest::newRow("twoBreaksStayTwo") << QStringLiteral("a\r\rb") << QStringLiteral("a\n\nb");
    }

    void toolTipOfHint()
    {
        QFETCH(QString, hint);
        QFETCH(QString, toolTip);
        QCOMPARE(ToolTipOf(hint), toolTip);
    }

    void fileFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qtFilter");
        QTest::newRow("maps") << FromUtf8(msg::kOpenMapFilter)
                              << QStringLiteral("All supported maps (*.map *.tif);;Map (*.map);;GeoTIFF (*.tif)");
        // A filter with a single entry becomes one "name (patterns)" item with no ";;".
        QTest::newRow("package") << FromUtf8(msg::kExportMapFilter) << QStringLiteral("Orvane map (*.qvm)");
        // The patterns, not the name, decide what the dialog lists.
        QTest::newRow("assemblyPatternsAsWritten")
            << FromUtf8(msg::kAddFilesFilter)
            << QStringLiteral("All maps (*.qvm *qvo);;Internal maps (*.qvm);;External maps (*.qvo)");
        QTest::newRow("plans") << FromUtf8(msg::kPlanFilter) << QStringLiteral("Map params (*.mapp)");
    }

    void fileFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qtFilter);
        QCOMPARE(QtFileFilter(filter), qtFilter);
    }

    // Only ASCII digits, minus, point and backspace (code 8) are accepted. Comma, plus, blank,
    // letters and a digit outside 0–9 (U+0663) are refused.
    void offsetKeys_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("digit0") << QChar(u'0') << true;
        QTest::newRow("digit9") << QChar(u'9') << true;
        QTest::newRow("minus") << QChar(u'-') << true;
        QTest::newRow("point") << QChar(u'.') << true;
        QTest::newRow("backspace") << QChar(8) << true;
        QTest::newRow("comma") << QChar(u',') << false;
        QTest::newRow("letter") << QChar(u'a') << false;
        QTest::newRow("plus") << QChar(u'+') << false;
        QTest::newRow("blank") << QChar(u' ') << false;
        QTest::newRow("arabicIndicDigit") << QChar(0x0663) << false;
    }

    void offsetKeys()
    {
        QFETCH(QChar, key);
        QFETCH(bool, accepted);
        QCOMPARE(OffsetKeyFilter::Accepts(key), accepted);
    }

    void animationStrips()
    {
        // Step 0 copies nothing; a later step copies a 4-pixel-wide strip of
        // `step` rows in every cell of the 20-pixel grid, the last row and
        // column of cells included.
        for (const QRect& strip : AboutBox::AnimationStrips(0, 345, 223)) QVERIFY(strip.isEmpty());
        const QVector<QRect> strips = AboutBox::AnimationStrips(6, 345, 223);
        // Partial cells count: 345/20 + 1 = 18 columns and 223/20 + 1 = 12 rows give 216 strips.
        QCOMPARE(strips.size(), (345 / 20 + 1) * (223 / 20 + 1));
        // In the first cell the strip starts at x = step = 6 and y = 0. It is 4 wide and step = 6
        // tall.
        QCOMPARE(strips.front(), QRect(6, 0, 4, 6));
        // The second strip is one cell to the right (x = 20 + 6), so strips run along a row before
        // moving down.
        QCOMPARE(strips[1], QRect(26, 0, 4, 6));
        // The last strip lies in column 17, row 11: x = 340 + 6 and y = 220.
        QCOMPARE(strips.back(), QRect(20 * 17 + 6, 20 * 11, 4, 6));
    }
};

// The moc include compiles the meta-object code for the Q_OBJECT test class declared here.
QTEST_MAIN(TextsTest)
#include "Texts_test.moc"
