//===- CmdExchangeNet.h - Replace the whole net ------------------*- C++ -*-===//
//
// CCmdExchangeNet replaces the document's net by a copy of another net (a
// net of the stock) in one undoable step. The command holds one net: before
// the first execution the new net, while applied the net it replaced. Each
// Execute and Undo exchanges the held net with the document's net through
// the document, which ends the old net's WebLink roles and brings its
// selection and lessons up to date.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/Cmd.h"

#include <memory>

class CNeuronNet;
class ICmdContext;

/// The default display name of CCmdExchangeNet.
inline constexpr const char kCmdNameExchangeNet[] = "EXCHANGE NET";

/// Replaces the whole net (see the file comment).
///
/// Ownership: the command always owns the net it holds.
class CCmdExchangeNet : public CKelvanorCmd {
public:
  /// A command over the document of \p context holding a new empty net.
  explicit CCmdExchangeNet(ICmdContext &context);
  ~CCmdExchangeNet() override;

  /// The net to copy in on the first execution (not owned; forgotten once
  /// copied).
  void SetSourceNet(CNeuronNet *source) { m_sourceNet = source; }

  /// Copies the source net (when set) into the held net, then exchanges the
  /// held net with the document's net and refreshes the view. False,
  /// changing nothing, for an applied command or when the document cannot
  /// exchange its net.
  bool Execute() override;
  /// Exchanges the nets back and refreshes the view. False, changing
  /// nothing, when the command is not applied.
  bool Undo() override;

  /// Redraws the whole view for an empty net, else has the view zoom to fit
  /// the net.
  virtual void RefreshView();

  /// The net the command holds.
  CNeuronNet *GetHeldNet() const { return m_heldNet.get(); }

private:
  /// Exchanges the held net with the document's; false when refused.
  bool Exchange();

  ICmdContext &m_context;
  std::unique_ptr<CNeuronNet> m_heldNet;
  CNeuronNet *m_sourceNet = nullptr;
};
