#pragma once
// The one view of every image window: a scrolling view that owns the window's
// images and modeless dialogs. Its commands are registered from separate
// files (ViewCommands.h); what those handlers need is public here.
#include "CmdTarget.h"
#include "DornakellDoc.h"
#include "dicom/DeepPicture.h"
#include "raster/CDibImage.h"

#include "classic/ClassicAnalysis.h"
#include "settings/AnalysisViewState.h"
#include "view/Levels.h"
#include "view/RegionEdit.h"
#include "view/Zoom.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace dornakell { struct AppState; class Host; }
class CDornakellApp;
class CChildFrame;
class CPrompter;
class CGuiHost;

class CDornakellView : public QAbstractScrollArea, public CCmdTarget {
    Q_OBJECT
public:
    explicit CDornakellView(CDornakellDoc& doc, QWidget* parent = nullptr);
    ~CDornakellView() override;

    // --- The window's images (null until the first paint) ---
    std::unique_ptr<dornakell::CDibImage> m_pImage;
    std::unique_ptr<dornakell::CDibImage> m_pUndoImage;

    // --- The window's own state ---
    bool m_bImageLoaded = false;
    std::string m_strDocPath;
    // Full path of the file the user chose in the Open dialog.
    std::string m_strSourceName;
    // A deep picture's values (DICOM, 16-bit PGM or RAW) beside the shown
    // picture; an image operation leaves them behind (Undo brings them back).
    std::shared_ptr<const dornakell::dicom::DeepPicture> m_values;
    std::shared_ptr<const dornakell::dicom::DeepPicture> m_undoValues;
    bool m_bShowRegion = false;
    // The region of interest in picture pixels (so zooming never changes
    // it): the framework's rectangle left 10, top 10, right 200, bottom 100
    // (right and bottom exclusive), i.e. QRect(10, 10, 190, 90);
    // QRect::right() is inclusive, so the framework's right is x() + width().
    // While it is shown it is drawn (a dashed outline with its handles) and
    // the mouse moves it, resizes it at a handle or draws a new one outside
    // it. Crop and resize change it.
    bool m_bHasTracker = true;
    QRect m_rcRegion{QPoint(10, 10), QPoint(199, 99)};
    std::vector<std::uint8_t> m_pRawSamples;
    std::vector<std::uint8_t> m_pRawBytes;
    // The parameter dialog (m_pParamsDlg) and the "Raw 16bits" dialog
    // (m_pRaw16Dlg) are owned objects of the view: Owned<CParametersDlg>(),
    // Owned<CRaw16Dlg>() below; their windows are shown on demand.

    // --- The window's analysis state ---
    // The runs work on these directly: the last run's buffers, running
    // minimum and maximum, analysed size, the "run active" mark, and the
    // classical analysis's result counter (1 when the window opens).
    dornakell::settings::AnalysisViewState& Analysis() { return m_analysis; }
    const dornakell::settings::AnalysisViewState& Analysis() const { return m_analysis; }
    dornakell::ClassicViewState& Classic() { return m_classic; }
    const dornakell::ClassicViewState& Classic() const { return m_classic; }

    // --- What command handlers use ---
    dornakell::CDibImage* Image() const { return m_pImage.get(); }
    dornakell::CDibImage* UndoImage() const { return m_pUndoImage.get(); }
    // The undo convention: the undo copy becomes a copy of the current image.
    void TakeUndoCopy();
    // The first paint's steps (load, fit, undo copy, temporary-file rules);
    // runs once, at the first paint or when a caller needs the picture first.
    void EnsureImageLoaded();
    // The first paint's steps with a picture loaded already (the first-paint
    // rules applied, or a copy of another window's picture): the window then
    // never reads its document's file again.
    void AdoptImage(std::unique_ptr<dornakell::CDibImage> image);
    // The cursor the region tracker shows at point (client pixels, scrolled
    // content coordinates) over rect: sizing at the handles, moving inside;
    // none elsewhere.
    static std::optional<Qt::CursorShape> RegionCursor(const QRect& rect, QPoint point);
    CDornakellDoc& Document() const { return *m_pDoc; }
    CDornakellApp& App() const;
    CChildFrame* Frame() const;
    CPrompter& Prompter() const;
    dornakell::AppState& State() const;
    // The Host of this window for the analyses (messages, result windows).
    CGuiHost& Host();
    // The document's real path.
    const std::string& DocPath() const;
    // Repaint at once (invalidate without erasing, then update).
    void Repaint();
    // After an operation changed the image size: scroll sizes, the frame's
    // image size, and a 2500 x 2500 request cut down by the frame's limits.
    void FitFrameToImage();
    // Scroll sizes in pixels (the framework's SetScrollSizes).
    void SetScrollSizes(QSize size);
    QSize ScrollSizes() const { return m_szScroll; }

    // Objects the view owns for other parts of the program (its modeless
    // dialogs): made on first use, destroyed with the view.
    template <class T>
    T& Owned() {
        auto& slot = m_owned[std::type_index(typeid(T))];
        if (!slot) slot = std::shared_ptr<void>(new T(*this), [](void* p) { delete static_cast<T*>(p); });
        return *static_cast<T*>(slot.get());
    }
    template <class T>
    T* FindOwned() const {
        auto it = m_owned.find(std::type_index(typeid(T)));
        return it == m_owned.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    bool OnCmdMsg(int id, CCmdUI* ui) override;

    // The view became the focused one (activation of its frame or keyboard
    // focus): the current image path follows it.
    void OnSetFocus();

    // --- Viewing: zoom, pan, window/level, readout ---
    double Zoom() const { return m_zoom; }
    // Sets the zoom (clamped to 1/16 ... 32), keeping the picture point under
    // anchor (viewport pixels; the viewport's centre when none) in place.
    void SetZoom(double zoom, std::optional<QPointF> anchor = std::nullopt);
    // The largest zoom step not above 1:1 that shows the whole picture in
    // area (the viewport's own size when empty).
    void ZoomToFit(QSize area = QSize());
    QPoint ScrollOffset() const;
    // Smooth drawing below 1:1 (nearest pixels always when off).
    bool m_bSmooth = true;
    // The window/level shown for a deep picture (none: the file's own).
    std::optional<dornakell::view::LevelWindow> m_level;
    // Shows values through window (display only: the values never change).
    bool ApplyLevel(const dornakell::view::LevelWindow& window);
    // The status bar's pixel text for a viewport point (empty: no picture
    // pixel there).
    QString PixelText(QPointF viewportPos);
    QString ZoomText() const;
    QString SizeText() const;
    // The shown picture's pixels (RGB32, top row first); empty without one.
    std::vector<std::uint32_t> ShownPixels();
    // Links this window with other (both ways; null unlinks): zoom, scroll
    // and the cursor follow each other.
    void LinkWith(CDornakellView* other);
    // The view whose zoom, scroll and cursor follow this one's.
    QPointer<CDornakellView> m_linked;
    // For a window an analysis opened (a reconstruction, a transform): the
    // window analysed, offered first as the partner of "Porównaj z…" and
    // "Różnica".
    QPointer<CDornakellView> m_original;
    // Outlines drawn over the picture (never into it), in picture pixels:
    // a truth file's lesions and a candidate file's regions.
    struct Overlay {
        bool circle = false;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // box (inclusive) or the circle's bounds
        QColor colour;
    };
    std::vector<Overlay> m_truthOverlay;
    std::vector<Overlay> m_candidateOverlay;
    // Space held: a left drag pans (the main frame tells the active view
    // whichever widget of the frame has the keyboard focus).
    void SetSpaceHeld(bool held);
    bool SpaceHeld() const { return m_space; }
    // A picture point to mark (the linked window's cursor), or none.
    std::optional<QPointF> m_mark;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void UpdateScrollBars();
    void FinishFirstLoad();
    QSize ImageSize() const;
    void UpdateCursor(QPoint viewportPos);
    const QImage& CachedPicture();
    void PaintZoomed(QPainter& p);
    void PaintRegion(QPainter& p);
    void UpdateStatus(std::optional<QPointF> viewportPos);
    void FollowLinked();
    dornakell::view::SizeI PictureSize() const;

    double m_zoom = 1.0;
    // The pre-scaled copies of the cached picture, for zooms other than 1:1.
    dornakell::view::MipChain m_mip;
    std::uint64_t m_mipGeneration = 0;
    const dornakell::CDibImage* m_mipOf = nullptr;
    bool m_mipValid = false;
    std::vector<std::uint32_t> m_frame;
    // Mouse drags: pan (middle button or Space), window/level (right), the
    // region (left, while it is shown).
    enum class Drag { None, Pan, Level, Region };
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    QPoint m_dragScroll;
    dornakell::view::LevelWindow m_dragLevel;
    dornakell::view::RegionHit m_dragHit{};
    QRect m_dragRegion;
    bool m_space = false;
    bool m_following = false;

    // What was drawn last: rebuilt only when the picture's block changed.
    QImage m_cache;
    const dornakell::CDibImage* m_cacheOf = nullptr;
    std::uint64_t m_cacheGeneration = 0;
    friend class CViewCanvas;

    dornakell::settings::AnalysisViewState m_analysis;
    dornakell::ClassicViewState m_classic;

    QPointer<CDornakellDoc> m_pDoc;
    QSize m_szScroll{100, 100};
    std::unique_ptr<CGuiHost> m_host;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_owned;
};
