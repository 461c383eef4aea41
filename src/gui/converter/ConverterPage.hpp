#pragma once

// The "Convertor" page: the toolbar of the conversion actions, the map
// offset fields, and two pages in turn: the settings page (quality, levels,
// switches, map fit, the JPEG preview) and the progress page shown while a
// conversion runs. Its controls show the editor session's values and hand
// the user's edits to it; the progress page follows the session's
// conversion. The page holds no logic beyond its preview and the key filter
// of the offset fields; the main window runs the actions.

#include <QImage>
#include <QWidget>

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;
class QStackedWidget;
class QToolBar;

namespace orvane::gui {

class EditorSession;
enum class JobKind;

class ConverterPage : public QWidget {
    Q_OBJECT

public:
    explicit ConverterPage(EditorSession& session, QWidget* parent = nullptr);

    /// The toolbar of the conversion actions, filled by the window.
    void AddToolBarAction(QAction* action);
    void AddToolBarWidget(QWidget* widget);
    void AddToolBarSeparator();

    /// Whether the progress page is shown (a conversion runs).
    bool ProgressShown() const;

    /// Size of the last preview's JPEG data in bytes.
    qsizetype PreviewBytes() const { return m_previewBytes; }

signals:
    /// A .map or .tif file was dropped on the page: convert it as if it
    /// had been chosen in the open dialog.
    void MapDropped(const QString& path);

public slots:
    /// Shows the quality number and the sample tile compressed at that
    /// quality (in grey when Grayscale is on), with its size in the caption.
    void UpdateQualityPreview();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* MakeOffsetBar();
    QWidget* MakeSettingsPage();
    QWidget* MakeProgressPage();
    void BindControls();
    void ShowMapFit();
    /// Switches to the progress page with its labels reset.
    void ShowProgressPage(JobKind kind);
    void ShowConversionProgress(int percent, const QString& text);

    EditorSession& m_session;

    QToolBar* m_toolBar = nullptr;
    QLineEdit* m_offsetEdits[2] = {};  // dX, dY
    QStackedWidget* m_pages = nullptr; // settings page / progress page
    QWidget* m_settingsPage = nullptr;
    QWidget* m_progressPage = nullptr;

    QSlider* m_qualitySlider = nullptr;
    QLabel* m_qualityNumberLabel = nullptr;
    QSlider* m_levelsSlider = nullptr;
    QCheckBox* m_grayscaleCheck = nullptr;
    QCheckBox* m_pngCheck = nullptr;
    QCheckBox* m_ignoreBorderCheck = nullptr;
    QCheckBox* m_pauseCheck = nullptr;
    QCheckBox* m_leaveTmpCheck = nullptr;
    QButtonGroup* m_mapFitButtons = nullptr; // ids 0, 1, 2
    QLabel* m_compressedTileCaption = nullptr;
    QLabel* m_compressedTileImage = nullptr;

    QLabel* m_progressLabel = nullptr; // " ---/---", "i/total/L", "Map final build..."
    QLabel* m_datumLabel = nullptr;
    QProgressBar* m_progressBar = nullptr; // all tiles of all levels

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
