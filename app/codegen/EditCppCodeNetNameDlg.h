//===- EditCppCodeNetNameDlg.h - The C++ export's net name dialog -*- C++ -*-===//
//
// CEditCppCodeNetNameDlg ("Set net name for generated C++ code") asks for the
// name of the exported net, which names the generated files and the
// namespace of their class. The name is kept an identifier while it is
// typed (MakeIdentifier on every change, the caret staying where it was);
// OK refuses an empty name and keeps the dialog open.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;

/// The dialog "Set net name for generated C++ code" (see the file comment).
class CEditCppCodeNetNameDlg : public QDialog {
  Q_OBJECT

public:
  /// Proposes \p name (made an identifier at once).
  explicit CEditCppCodeNetNameDlg(const std::string &name, QWidget *parent = nullptr);

  /// The net name (the accepted one after OK).
  std::string GetName() const;

  /// "OK": the name must not be empty ("Name must not be empty").
  void accept() override;

private:
  /// Makes the edit's text an identifier, keeping the caret and selection
  /// at their characters.
  void NormalizeName();

  QLineEdit *m_name;
};

/// Asks for the C++ net name over \p parent, proposing \p preset; nothing
/// when cancelled.
std::optional<std::string> AskCppNetName(const std::string &preset, QWidget *parent);
