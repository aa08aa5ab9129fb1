//===- EditorFontDlg.h - The script editor's font and text colour -*- C++ -*-===//
//
// CEditorFontDlg chooses the script editor's font (with its effects,
// underline and strike-out) and its text colour: Qt's font dialog, held as
// a page of this dialog, with a "Color:" button beside it that opens the
// colour chooser. The caller takes both on OK. Enter and Escape in the page
// confirm and cancel the whole dialog.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QFontDialog;
class QLabel;
class QPushButton;

/// The font and text colour dialog (see the file comment).
class CEditorFontDlg : public QDialog {
  Q_OBJECT

public:
  CEditorFontDlg(const QFont &font, const QColor &colour, QWidget *parent = nullptr);

  QFont SelectedFont() const;
  QColor SelectedColour() const { return m_colour; }
  void SetColour(const QColor &colour);
  /// The font part (Qt's font dialog, without buttons of its own).
  QFontDialog *FontPart() const { return m_font; }
  QPushButton *ColourButton() const { return m_colourButton; }

protected:
  /// Enter and Escape in the font part confirm and cancel the dialog.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ChooseColour();
  /// Names the font part's lists and fields for screen readers.
  void NameFontPartControls();

  QFontDialog *m_font = nullptr;
  QPushButton *m_colourButton = nullptr;
  QColor m_colour;
};
