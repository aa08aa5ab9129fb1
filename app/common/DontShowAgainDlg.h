//===- DontShowAgainDlg.h - The hint box ------------------------*- C++ -*-===//
//
// CDontShowAgainDlg shows one of the program's numbered hints (Hints.h) with
// the check box "Don't show this message again", whose state becomes the
// hint's flag when the box is answered.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

/// The hint box.
class CDontShowAgainDlg : public QDialog {
  Q_OBJECT

public:
  explicit CDontShowAgainDlg(QWidget *parent = nullptr);

  /// Caption, text and buttons of \p hint; \p argument is the folder of
  /// hint 14. A number of 15 or more shows an empty box captioned "Info"
  /// and stores no flag.
  void SetMessage(int hint, const std::string &argument = {});

  /// The left button ("Yes" or "OK") ends with Accepted, "No" and Escape
  /// with Rejected; either way the check box state becomes the hint's
  /// flag.
  void done(int result) override;

private:
  int m_hint = 15;
  QLabel *m_text;
  QCheckBox *m_dontShowAgain;
  QPushButton *m_ok;
  QPushButton *m_cancel;
};

/// Shows \p hint modally; true for "Yes" or "OK".
bool ShowHintBox(int hint, const std::string &argument = {}, QWidget *parent = nullptr);
