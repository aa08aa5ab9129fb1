//===- KelvanorView.h - The net canvas view ---------------------*- C++ -*-===//
//
// CKelvanorView is the canvas on which the document's net is drawn and
// edited with the mouse and the keyboard. It shows the 30000 x 30000 unit
// canvas through a zoom factor and a centre point (ViewCoordinates.h), paints
// through an off-screen image of the clip box when the display cache is on,
// prints, copies the selection as a picture, and handles the messages that
// the think, teach and script threads post to the document's first view.
//
// The view decides what a gesture means; the document and the net carry out
// the edits. Commands it cannot carry out itself (the main menu's commands
// chosen from its context menu) leave it through CommandRequested.
//
// Hosting: the main frame makes the view its central widget, routes every
// message of CMessageChannel::Default() (through a CMessagePump) to
// HandleMessage, connects CommandRequested to its command dispatch, and
// sends the view's own commands (IsViewCommand) to OnCommand, asking
// IsCommandEnabled / CheckState for their menu states.
//
// Big nets: when the links of the view lie far below a pixel apart, the view
// shows a sample of them (LinkLevelOfDetail.h), drawn in bounded time and
// kept until the view or the net changes; once the view has held still for
// a moment it draws every element off screen, a slice at a time between the
// user's events, and then shows that picture. The links' geometry the sample
// is measured from is kept until the net changes: zoom, scroll, the steps
// of a think or teach run and its end (which change values only) redraw the
// sample without visiting every link. A run that shows a step more often than the
// exact picture takes to draw keeps showing the sample; the exact picture
// follows when the run ends or pauses. Whenever the links are not that dense
// every paint draws every element, as it always has.
//
// Threads: GUI thread only. The worker threads reach the view through the
// messages of the channel alone; a thread that waits for a repaint is
// acknowledged after painting, or at once when nothing can be painted.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/canvas/LinkLevelOfDetail.h"
#include "app/canvas/SlicedNetDrawing.h"
#include "app/canvas/ViewContextMenu.h"
#include "app/canvas/ViewCoordinates.h"
#include "core/GraphObj.h"
#include "core/Grid.h"
#include "platform/DrawContext.h"
#include "platform/MessageChannel.h"

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CKelvanorDoc;
class CNeuronNet;
class CQtDrawContext;
class QMenu;
class QPainter;
class QPrinter;

/// The view's editing modes.
enum EViewMode : int {
  kModeStandard = 0, ///< selection, drag-move, rubber band, connecting
  kModePlaceNeurons = 1,
  kModeZoomRect = 2,
};

/// The hint of an update that redraws the elements the think run changed.
inline constexpr int kHintChangedElements = 3;

/// The net canvas view (see the file comment).
class CKelvanorView : public QWidget {
  Q_OBJECT

public:
  /// A view of \p doc; it becomes the document's first view's grid owner.
  explicit CKelvanorView(CKelvanorDoc &doc, QWidget *parent = nullptr);
  ~CKelvanorView() override;

  //===--------------------------------------------------------------------===//
  // Messages and updates
  //===--------------------------------------------------------------------===//

  /// Handles one message of the first view's channel (AppMessages.h). The
  /// script and debugger messages go to the handlers set with
  /// SetMessageHandler; unknown messages are ignored.
  void HandleMessage(SAppMessage &message);
  /// Installs the handler of message \p id for messages whose work belongs
  /// to another part of the program (script commands, script end, timer,
  /// queued scripts, debugger requests, pattern error viewer).
  void SetMessageHandler(unsigned id, std::function<void(SAppMessage &)> handler);
  /// Redraws for update \p hint: 1 the areas \p areas (canvas units), 3 the
  /// areas of the changed elements handed over with the message, any other
  /// hint the whole window. Nothing is invalidated while screen updates are
  /// off. For the runs' hints (all but 1) a waiting run is acknowledged
  /// after the repaint, or at once when nothing can be painted. With
  /// \p valuesOnly (kUpdateValuesOnly) no element moved: a dense view keeps
  /// its links' geometry and draws the new values.
  void OnUpdate(int hint, const std::vector<CRect> *areas, bool valuesOnly = false);

  //===--------------------------------------------------------------------===//
  // Coordinates and zoom
  //===--------------------------------------------------------------------===//

  /// The mapping of the canvas onto the client area (updates the clamped
  /// centre); nothing for a client area of zero width or height.
  std::optional<SMapping> PrepareMapping();
  /// A measuring drawing context with the current mapping.
  CQtDrawContext MakeClientContext();
  /// Client point -> canvas point and back.
  CPoint ClientToCanvas(QPoint point);
  QPoint CanvasToClient(CPoint point);
  /// Zooms by \p factor (1..200), centring on a pending zoom centre.
  void ZoomBy(double factor);
  /// Shows all visible elements (nothing for a net without neurons or
  /// groups).
  void ZoomFit();
  const SViewPosition &Position() const { return m_position; }
  /// Places the view (tests, scripts and the document's view state).
  void SetPosition(const SViewPosition &position);
  CGrid &Grid() { return m_grid; }

  //===--------------------------------------------------------------------===//
  // Commands
  //===--------------------------------------------------------------------===//

  /// Whether \p id is one of the view's own commands (OnCommand runs it).
  static bool IsViewCommand(int id);
  /// Every command the view runs itself (for the frame's command routing).
  static std::span<const int> ViewCommands();
  /// Runs the view command \p id; false for another command.
  bool OnCommand(int id);
  /// Menu states of the view's commands.
  bool IsCommandEnabled(int id) const;
  bool IsCommandChecked(int id) const;
  /// The check mark of command \p id; none for a command without one.
  std::optional<bool> CheckState(int id) const;
  /// While frozen the view shows the picture it showed when frozen and does
  /// not read the net (another thread reads or writes the net's file).
  void FreezePicture(bool frozen);
  bool IsPictureFrozen() const { return m_frozen; }
  /// Whether the last paint showed the sampled links of a dense view (tests
  /// and the benchmark).
  bool ShowsLinkSample() const { return m_showsSample; }
  /// Whether the exact picture of a dense view is complete and shown.
  bool ShowsExactPicture() const { return m_exactDone && !m_showsSample; }
  /// How often the links' geometry of a dense view was taken from the net
  /// (once per change of the net, not per zoom, scroll or run step).
  size_t LinkGeometryBuilds() const { return m_linkGeometryBuilds; }
  /// How often the sample picture of a dense view was drawn (once per
  /// change shown, however many updates asked for it meanwhile).
  size_t SamplePicturesDrawn() const { return m_samplePicturesDrawn; }
  /// Draws the net as a paint of the whole client area would on \p image
  /// (of the client's size).
  void RenderClient(QImage &image);

  /// Switches painting on or off ("screen update" of scripts).
  void EnableScreenUpdate(bool on);
  /// Copies the selected elements as a picture to the clipboard; false when
  /// nothing was put there.
  bool CopyNetAsBitmap();
  /// The picture CopyNetAsBitmap puts on the clipboard (null image when
  /// nothing is selected or the selection has no area).
  QImage RenderSelection();
  /// Prints the net on \p printer (one page).
  void PrintNet(QPrinter &printer);
  /// Draws the net for printing on \p painter over a page of \p page pixels.
  void DrawForPrint(QPainter &painter, QSize page);
  /// "Print...", "Print direct" and "Print Preview..." through Qt's dialogs.
  void OnFilePrint(bool direct);
  void OnFilePrintPreview();
  /// "P&rint Setup...": paper and orientation of the printer that printing
  /// uses from then on.
  void OnFilePrintSetup();
  /// The printer of printing, print preview and the set-up.
  QPrinter &Printer();

  /// The background colour of the canvas.
  static QColor BackgroundColor();
  /// Accepts the elements whose device area (grown by two pixels) meets
  /// \p clip; every element without a clip. \p dc must outlive the filter.
  static CNetCanvas::ElementFilter ClipFilter(const IDrawContext &dc, const CRect *clip);

  /// The text of the statistics box.
  std::string StatisticsText() const;

  int Mode() const { return m_mode; }
  int PanMode() const { return m_panMode; }
  const QRect &RubberBand() const { return m_rubberBand; }
  CPoint LastMousePoint() const { return m_lastMousePoint; }

  /// Shows the context menu \p menu at \p globalPos and returns the chosen
  /// action (tests install their own).
  using MenuRunner = std::function<QAction *(QMenu &menu, const QPoint &globalPos)>;
  void SetMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }
  /// The context menu items for the document's current state.
  std::vector<SContextMenuItem> ContextMenuItems() const;

Q_SIGNALS:
  /// A main-menu command chosen from the context menu, or a command the
  /// keyboard asks for (Enter: properties).
  void CommandRequested(int id);
  /// The cursor moved to another canvas point (the position pane follows).
  void CursorMoved();
  /// The editing mode changed (the tool bars mark the mode's button).
  void ModeChanged();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  /// The pointer coming over the view (also where a menu or dialog closed
  /// over it) counts as a move to where it is.
  void enterEvent(QEnterEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // Painting (KelvanorView.cpp)
  /// Draws the net and the editing marks on \p dc (logical clip \p clip).
  void DrawScene(CQtDrawContext &dc, QPainter &painter, const CRect &deviceClip, QPoint offset);
  /// Draws what lies on top of the net: the floating neuron, pending links,
  /// the rubber band and the neurons being pasted.
  void DrawOverlays(CQtDrawContext &dc, QPainter &painter, QPoint offset);
  /// Paints \p clip of a view whose links lie far below a pixel apart and
  /// returns true; false (nothing painted) for any other view.
  bool PaintDense(QPainter &painter, const QRect &clip, const SMapping &mapping);
  /// Draws the visible elements of \p net whose device area meets \p clip,
  /// in the order of the drawing mode, then the winner mark; of the links
  /// only those at the list positions \p links when given.
  static void DrawNetElements(CNeuronNet &net, CQtDrawContext &dc, const CRect *clip,
                              const std::vector<uint32_t> *links = nullptr);
  /// Marks the winner neuron while winners are shown.
  static void DrawWinnerMarkOf(CNeuronNet &net, IDrawContext &dc);
  /// The drawing-mode bit "links in front"; the others are the net's display
  /// flags kShowLinks and kShowLinkTransport.
  static constexpr int32_t kDrawLinksInFront = 1;
  /// Stores the drawing mode (links in front, shown, spikes) in \p net.
  static void StoreDrawingMode(CNeuronNet &net);
  /// Stores the drawing mode in \p net; when link transport is shown, has
  /// the document bring the link states up to date that the step command
  /// left deferred.
  void PrepareDrawing(CNeuronNet &net);
  /// Invalidates the whole window after a change of the view or of a
  /// display setting (changes of the net come through OnUpdate).
  void InvalidateAll();
  /// Whether a repaint can happen now (shown, not minimised, updates on).
  bool CanPaint() const;
  /// Sets the stored acknowledgement events of the waiting runs.
  void AcknowledgeRuns();
  /// Invalidates the device areas of \p areas (canvas units); returns the
  /// region within the client area.
  QRegion AreasToRegion(const std::vector<CRect> &areas);
  /// Paints \p region; with \p acknowledge at once, then acknowledges the
  /// waiting runs (at once when nothing can be painted).
  void RepaintAndAcknowledge(const QRegion &region, bool acknowledge);

  // Level of detail (KelvanorViewDetail.cpp)
  /// How long the view holds still before its exact picture is drawn.
  static constexpr int kSettleMilliseconds = 250;
  /// The longest slice of drawing the exact picture.
  static constexpr int kSliceMilliseconds = 25;
  /// What a picture of the net was drawn for: the mapping, the net, its
  /// element counts, the content changes counted so far and the display
  /// settings.
  struct SPictureKey {
    SMapping mapping;
    int width = 0;
    int height = 0;
    const CNeuronNet *net = nullptr;
    size_t neurons = 0, groups = 0, links = 0;
    uint64_t changes = 0;
    int32_t displayFlags = 0;
    int32_t gridSpacing = 0;
    bool gridShown = false;
    int weightDecimals = 0, activationDecimals = 0;
    bool showWinner = false;
    QRgb background = 0;
    bool operator==(const SPictureKey &) const = default;
  };
  SPictureKey PictureKey(const CNeuronNet &net, const SMapping &mapping) const;
  /// What the links' geometry was taken for: the net, its element counts,
  /// the changes of more than values counted so far (the view's and the
  /// teachers') and the display flags.
  struct SGeometryKey {
    const CNeuronNet *net = nullptr;
    size_t neurons = 0, groups = 0, links = 0;
    uint64_t changes = 0;
    uint64_t teachStructureChanges = 0;
    int32_t displayFlags = 0;
    bool operator==(const SGeometryKey &) const = default;
  };
  /// What the links' coverage was measured for: the geometry and the view.
  struct SCoverageKey {
    SGeometryKey geometry;
    SMapping mapping;
    int width = 0;
    int height = 0;
    bool operator==(const SCoverageKey &) const = default;
  };
  SCoverageKey CoverageKey(const CNeuronNet &net, const SMapping &mapping) const;
  /// Counts a change of the net's picture: pictures drawn before are stale.
  void NoteContentChange();
  /// Counts a change of the picture that leaves the links where they lie
  /// (a run's step, the view, a display setting): the links' geometry
  /// stays, pictures drawn before are stale.
  void NotePictureChange();
  /// Repaints \p area (all of the view when null) after a change of what it
  /// shows.
  void RedrawChanged(const QRect &area = QRect());
  /// Draws the sampled picture of the dense view for \p key.
  void DrawSamplePicture(CNeuronNet &net, const SMapping &mapping, const SPictureKey &key);
  /// Starts drawing the exact picture of the dense view off screen.
  void StartExactPicture();
  /// Draws the next slice of the exact picture.
  void ContinueExactPicture();
  /// Drops the pictures of a dense view.
  void DropDensePictures();

  // Editing (KelvanorViewEdit.cpp)
  void OnLeftButtonDown(QMouseEvent *event);
  void OnLeftButtonUp(QMouseEvent *event);
  void OnRightButtonDown(QMouseEvent *event);
  void OnRightButtonUp();
  void OnMiddleButtonDown(QMouseEvent *event);
  void OnMouseMoveTo(QMouseEvent *event);
  /// Clicks of mode 0 (selection and connecting).
  void StandardClick(CPoint point, Qt::KeyboardModifiers modifiers);
  /// Selects at \p point: Ctrl+Shift adds to the selection, Ctrl toggles,
  /// otherwise the hit element alone is selected.
  void SelectWithModifiers(CPoint point, const CQtDrawContext &dc,
                           Qt::KeyboardModifiers modifiers);
  /// The drag of mode 0 with the left button.
  void DragMove(CPoint point);
  /// Ends a drag as on a button release.
  void FinishDrag(Qt::KeyboardModifiers modifiers);
  /// Updates the rubber band to end at \p client.
  void TrackRubberBand(QPoint client);
  /// Rebuilds the selection state and redraws \p changed.
  void AfterSelectionChange(const CGraphObjList &changed);
  /// Opens the context menu at \p globalPos (unless only proxy ports are
  /// selected).
  void ShowContextMenu(const QPoint &globalPos);
  /// The quick activation of the selected neurons with \p value (keys
  /// 0..3, "Apply Quick Activation"), undoable; nothing while a teacher
  /// runs.
  void SetSelectedActivation(double value);
  /// Leaves mode 1 (removing the floating neuron) or 2 for mode 0.
  void SetMode(int mode);
  /// The cursor of the current mode.
  void UpdateCursor();
  /// The state the context menu depends on.
  SContextMenuState MenuState() const;
  /// Starts the drag-move recording or runs one step of it.
  bool MoveSelectionStep(CSize delta);
  /// Only proxy ports are selected (no neurons, groups or links).
  bool OnlyProxyPortsSelected() const;
  /// Redraws every neuron of the net.
  void RefreshAllNeurons();
  /// Redraws the pending links.
  void RedrawPendingLinks();

  CKelvanorDoc &m_doc;
  CGrid m_grid;
  SViewPosition m_position;
  CPoint m_lastLogicalPoint;
  QPoint m_pressPoint;
  std::optional<CPoint> m_pendingZoomCentre;
  int m_mode = kModeStandard;
  int m_panMode = 0;
  QRect m_rubberBand;
  CPoint m_lastMousePoint{kCanvasCentre, kCanvasCentre};
  /// The last point the floating neuron was put at.
  std::optional<CPoint> m_floatingPoint;
  bool m_leftButtonDown = false;
  bool m_rightButtonDown = false;
  /// Set while Ctrl is held: blocks Shift-panning; passed to tracing.
  bool m_ctrlBlocksPan = false;
  bool m_ctrlTrace = false;
  bool m_screenUpdate = true;
  /// A run waits for the acknowledgement of a repaint that is to come.
  bool m_ackAfterPaint = false;
  /// The document's redraws that came while a run was active.
  QRegion m_deferredRegion;
  MenuRunner m_menuRunner;
  std::unique_ptr<QPrinter> m_printer;
  std::map<unsigned, std::function<void(SAppMessage &)>> m_messageHandlers;

  // Level of detail
  uint64_t m_changes = 0;
  uint64_t m_geometryChanges = 0;
  CLinkGeometry m_linkGeometry;
  size_t m_linkGeometryBuilds = 0;
  size_t m_samplePicturesDrawn = 0;
  std::optional<SGeometryKey> m_geometryKey;
  SLinkCoverage m_coverage;
  std::optional<SCoverageKey> m_coverageKey;
  QImage m_samplePicture;
  std::optional<SPictureKey> m_sampleKey;
  bool m_showsSample = false;
  QImage m_exactPicture;
  std::optional<SPictureKey> m_exactKey;
  bool m_exactDone = false;
  CSlicedNetDrawing m_exactDrawing;
  /// Fires once the view has held still after showing the sample.
  QTimer m_settleTimer;
  /// Draws the exact picture's slices from the event loop.
  QTimer m_sliceTimer;
  /// The picture shown while frozen.
  QImage m_frozenPicture;
  bool m_frozen = false;
};
