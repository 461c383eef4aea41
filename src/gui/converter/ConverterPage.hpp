#pragma once

// The "Convertor" page: the toolbar of the conversion actions, the map
// offset fields, and two pages in turn: the settings page (quality, levels,
// switches, map fit, the JPEG preview) and the progress page shown while a
// conversion runs. The page holds no logic beyond its preview and the key
// filter of the offset fields; the main window runs the actions.

#include "conversion/MakeMap.hpp"

#include <QImage>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QToolBar;

namespace orvane::gui {

class ConverterPage : public QWidget {
    Q_OBJECT

public:
    explicit ConverterPage(QWidget* parent = nullptr);

    QToolBar* toolBar = nullptr;      // the actions, added by the window
    QLineEdit* offsetXEdit = nullptr; // dX
    QLineEdit* offsetYEdit = nullptr; // dY
    QStackedWidget* pages = nullptr;  // settings page / progress page
    QWidget* settingsPage = nullptr;
    QWidget* progressPage = nullptr;

    QSlider* qualitySlider = nullptr; // 0 to 80
    QLabel* qualityNumberLabel = nullptr;
    QSlider* levelsSlider = nullptr; // 1 to 6
    QCheckBox* grayscaleCheck = nullptr;
    QCheckBox* pngCheck = nullptr;
    QCheckBox* ignoreBorderCheck = nullptr;
    QCheckBox* pauseCheck = nullptr;
    QCheckBox* leaveTmpCheck = nullptr;
    QGroupBox* mapFitGroup = nullptr;
    QButtonGroup* mapFitButtons = nullptr; // ids 0, 1, 2
    QLabel* originalTileImage = nullptr;
    QLabel* compressedTileCaption = nullptr;
    QLabel* compressedTileImage = nullptr;

    QLabel* progressLabel = nullptr; // " ---/---", "i/total/L", "Map final build..."
    QLabel* datumLabel = nullptr;
    QProgressBar* copyAnimation = nullptr;
    QPushButton* cancelButton = nullptr;

    /// The selected map fit item (0 when none).
    int MapFit() const;
    void SetMapFit(int item);
    /// The selected map fit item as it is: -1 when none is selected.
    int MapFitSelection() const;
    /// Selects item 0..2; any other value clears the selection.
    void SetMapFitSelection(int item);

    /// The settings page's options for a run; dX and dY are left at 0 (the
    /// window reads them from their fields).
    conversion::ConversionSettings Settings() const;

    /// Switches to the progress page with its labels reset.
    void ShowProgressPage();
    void ShowSettingsPage();

    /// Size of the last preview's JPEG data in bytes.
    qsizetype PreviewBytes() const { return m_previewBytes; }

public slots:
    /// Shows the quality number and the sample tile compressed at that
    /// quality (in grey when Grayscale is on), with its size in the caption.
    void UpdateQualityPreview();

private:
    QWidget* MakeOffsetBar();
    QWidget* MakeSettingsPage();
    QWidget* MakeProgressPage();

    QImage m_sampleTile; // 256 x 256, RGB888
    qsizetype m_previewBytes = 0;
};

/// Accepts only the keys of a whole number as it is typed into the offset
/// fields: digits, '-', '.', and backspace; every other character is dropped
/// before it reaches the field.
class OffsetKeyFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Whether a typed character passes.
    static bool Accepts(QChar c);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace orvane::gui
