//===- TeachHost.h - The document as the teach and think runs see it -*- C++ -*-===//
//
// The teach run (CTeacherManager) and the think run (CThinkProcessor) work on
// the document's net and lessons and report to the document's first view.
// ITeachHost is the part of the document they use: its net and the relation
// being trained, the lesson editor, the net stock and the best-net capture
// setting, the net error graph feed and the hand-over of the view's
// acknowledgement events and changed-element list. The document implements it
// and makes itself known with SetTeachHost before it starts a run; tests use
// small hosts of their own.
//
// Without a host (the shared library, tests that need none) the runs do what
// they do when no document is known: no WebLink transfers are marked, no net
// is captured into the stock, no error graph point is added, and the target
// test reads the errors of the net being trained.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"

#include <atomic>

class CEvent;
class CLessonEditor;
class CNetStock;
class CNeuronNet;
class CRelation;

/// The document side of the teach and think runs (see the file comment).
///
/// Threads: the runs call every operation on the teach or think thread while
/// the GUI thread may work on the document; an implementation answers from
/// values it keeps thread-safe (atomics, or under its own locks).
class ITeachHost {
public:
  virtual ~ITeachHost();

  /// The document's net; null when the document has none.
  virtual CNeuronNet *GetNet() = 0;
  /// The relation whose sub-net is trained (the document's current
  /// relation), or null while the whole net is trained. Base: null.
  virtual CRelation *GetCurrentRelation();
  /// The document's lesson editor, or null. Base: null.
  virtual CLessonEditor *GetLessonEditor();
  /// The net stock of the application, or null. Base: null.
  virtual CNetStock *GetNetStock();
  /// Whether "Capture Best Net on Stock during Teach" is on; read after
  /// every teach step, so a change takes effect during a run. Base: false.
  virtual bool IsCaptureBestNetOn();

  /// Appends one x position of the net error graph, \p exercises lesson
  /// exercises after the previous one (the document's AddNetErrorPoint, see
  /// NetErrorGraphPoints.h). Called on the teach thread after each step.
  /// Base: nothing.
  virtual void AddNetErrorPoint(int exercises);

  /// Hands the first view the teach run's acknowledgement events: \p viewAck
  /// for hand-shake redraws, \p pointAck for drawn net error points. The
  /// view sets them once it has handled the message. Base: nothing.
  virtual void SetTeachAckEvents(CEvent *viewAck, CEvent *pointAck);
  /// Hands the first view the think run's acknowledgement event. Base:
  /// nothing.
  virtual void SetThinkAckEvent(CEvent *viewAck);
  /// The view's changed-element list, or null when there is no view. Think
  /// runs no longer fill it: they redraw the whole view at most 25 times a
  /// second (ThinkProcessor.h). Base: null.
  virtual CGraphObjList *GetThinkChangedList();
  /// Whether a run of a fixed number of think steps (the step command) may
  /// end with the link states of the net's plain parts still deferred
  /// (CNeuronNet::SetLinkStateDeferral), because the host brings them up to
  /// date before anything reads links. Base: false.
  virtual bool KeepsLinkStatesDeferred();
  /// Called on the run's thread before a think or teach run changes the net,
  /// and after its last change (before the run counts as over): the host
  /// takes and closes its undo record of the run there, so that copying and
  /// comparing every element of a big net keeps the window's thread free.
  /// Base: nothing.
  virtual void BeginRunRecord();
  virtual void EndRunRecord();
  /// Called on the teach run's thread with the run's result (TR_*), before
  /// the run counts as over: whoever sees the run ended reads its result.
  /// Base: nothing.
  virtual void SetTeachRunResult(int32_t result);

  /// The net the runs treat as active: the current relation's sub-net when a
  /// relation is trained, else the document's net (null when none).
  CNeuronNet *GetActiveNet();

protected:
  ITeachHost() = default;
  ITeachHost(const ITeachHost &) = default;
  ITeachHost &operator=(const ITeachHost &) = default;
};

/// The host of the runs; null while no document is known.
ITeachHost *GetTeachHost();
/// Makes \p host the host of the runs (null: none). The document sets it
/// before it starts a run and clears it before it is destroyed (no run may be
/// in progress then). Returns the host set before.
ITeachHost *SetTeachHost(ITeachHost *host);
