//===- ScriptEditorTest.cpp - The script editor on QScintilla -------------===//
//
// The editor control and its view offscreen: raw bytes in and out, the
// markers and what editing does to them, F9, the margins, Shift+click,
// member lists and tool tips.
//
//===----------------------------------------------------------------------===//

#include "debugger/editor/CustomEditCtrl.h"
#include "debugger/editor/EditorFontDlg.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/editor/ScriptStyler.h"
#include "debugger/editor/ValueTipCache.h"
#include "debugger/link/DebuggerLinkState.h"
#include "debugger/shell/KelvanorScriptDebuggerDoc.h"

#include "tests/qtsupport/QtTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QAccessible>
#include <QPalette>
#include <QPushButton>
#include <QTest>

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

class ScriptEditorTest : public ::testing::Test {
protected:
  ScriptEditorTest() {
    m_doc.OnNewDocument(1);
    m_view = std::make_unique<CKelvanorScriptDebuggerView>(m_doc);
    m_view->resize(600, 400);
    QObject::connect(m_view.get(), &CKelvanorScriptDebuggerView::BreakpointToggled,
                     [this](int line, bool set) { m_toggled.push_back({line, set}); });
  }
  /// Shows \p text as the document's bytes.
  void Load(const std::string &text) {
    m_doc.SetText(text);
    m_view->OnInitialUpdate(false);
    m_view->show();
    QApplication::processEvents();
  }
  CCustomEditCtrl &Editor() { return m_view->Editor(); }
  void CaretToLine(int line) { Editor().SetCaretOffset(Editor().GetLineStart(line)); }

  CKelvanorScriptDebuggerDoc m_doc;
  std::unique_ptr<CKelvanorScriptDebuggerView> m_view;
  std::vector<std::pair<int, bool>> m_toggled;
};

TEST_F(ScriptEditorTest, TextGoesInAndOutAsRawBytes) {
  for (const std::string &bytes :
       {std::string("void main()\r\n{\r\n}\r\n"), std::string("caf\xc3\xa9\n"),
        std::string("\xff\xfe\x00\x01 not text\x80\n", 14), std::string()}) {
    Editor().SetRawText(bytes);
    EXPECT_EQ(Editor().GetRawText(), bytes);
    EXPECT_FALSE(Editor().isModified());
  }
  Editor().SetRawText("a\r\nb");
  EXPECT_EQ(Editor().eolMode(), QsciScintilla::EolWindows);
  EXPECT_EQ(Editor().GetLineBytes(0), "a\r\n");
  EXPECT_EQ(Editor().GetLineBytes(1), "b");
  EXPECT_EQ(Editor().GetWordAt(1), "a");
}

TEST_F(ScriptEditorTest, F9TogglesBreakpointsButNotOnBlankLines) {
  Load("int a = 1;\n  \t\nint b;\n");
  CaretToLine(0);
  m_view->ToggleBreakpoint();
  EXPECT_TRUE(Editor().HasMarker(0, CCustomEditCtrl::kBreakpoint));
  EXPECT_TRUE(Editor().HasMarker(0, CCustomEditCtrl::kBreakpointLine));
  CaretToLine(1);
  m_view->ToggleBreakpoint();
  EXPECT_FALSE(Editor().HasMarker(1, CCustomEditCtrl::kBreakpoint));
  // A breakpoint on a line that became blank is still removed.
  Editor().SetMarker(1, CCustomEditCtrl::kBreakpoint);
  m_view->ToggleBreakpoint();
  EXPECT_FALSE(Editor().HasMarker(1, CCustomEditCtrl::kBreakpoint));
  CaretToLine(0);
  m_view->ToggleBreakpoint();
  EXPECT_FALSE(Editor().HasMarker(0, CCustomEditCtrl::kBreakpointLine));
  EXPECT_EQ(m_toggled, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {0, false}}));
}

TEST_F(ScriptEditorTest, DeletingALineDropsItsBreakpointAndTheCurrentLineKeepsItsNumber) {
  Load("a;\nb;\nc;\nd;\n");
  for (int line : {1, 2})
    m_view->MarkBreakpoint(line, true);
  m_view->MarkCurrentLine(3);
  // What follows an edit comes after the edit's command, from the event
  // loop.
  const auto edited = [] { QApplication::processEvents(); };
  // Delete line 1 whole (from its start to the next line's start).
  Editor().SendScintilla(QsciScintillaBase::SCI_DELETERANGE, static_cast<unsigned long>(Editor().GetLineStart(1)),
                         long(Editor().GetLineStart(2) - Editor().GetLineStart(1)));
  edited();
  EXPECT_EQ(Editor().GetRawText(), "a;\nc;\nd;\n");
  // Line 1 now holds "c;" with its own breakpoint; the deleted one is gone.
  EXPECT_EQ(Editor().GetMarkerLines(CCustomEditCtrl::kBreakpoint), std::vector<int>{1});
  EXPECT_EQ(Editor().GetMarkerLines(CCustomEditCtrl::kBreakpointLine), std::vector<int>{1});
  EXPECT_EQ(Editor().GetMarkerLines(CCustomEditCtrl::kCurrentLine), std::vector<int>{3});
  // Joining lines 0 and 1 (deleting the line end only) keeps the breakpoint.
  Editor().SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 2ul, 1l);
  edited();
  EXPECT_EQ(Editor().GetRawText(), "a;c;\nd;\n");
  EXPECT_EQ(Editor().GetMarkerLines(CCustomEditCtrl::kBreakpoint), std::vector<int>{0});
  // Inserting lines above moves breakpoints with their text, not the current line.
  Editor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0ul, "x;\ny;\n");
  edited();
  EXPECT_EQ(Editor().GetMarkerLines(CCustomEditCtrl::kBreakpoint), std::vector<int>{2});
  EXPECT_EQ(Editor().GetMarkerLines(CCustomEditCtrl::kCurrentLine), std::vector<int>{3});
  // Deleting the last line with the line end before it.
  Editor().SetRawText("a;\nb;");
  m_view->MarkBreakpoint(1, true);
  Editor().SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 2ul, 3l);
  edited();
  EXPECT_EQ(Editor().GetRawText(), "a;");
  EXPECT_TRUE(Editor().GetMarkerLines(CCustomEditCtrl::kBreakpoint).empty());
}

// Assistive tools read and edit the text in UTF-16 offsets, as Qt counts
// them, through the editor's own interface: found from the line, not by
// counting the text before the caret.
TEST_F(ScriptEditorTest, AssistiveToolsReadTheTextInTheirOwnOffsets) {
  // "é" takes two bytes and one offset, "😀" four bytes and two offsets.
  const std::string bytes = "int a; // caf\xc3\xa9\nstring s = \"\xf0\x9f\x98\x80\";\n\nend\n";
  const QString text = QString::fromUtf8(bytes.data(), int(bytes.size()));
  Load(bytes);
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&Editor());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  QAccessibleTextInterface *reader = accessible->textInterface();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->characterCount(), text.size());
  EXPECT_EQ(reader->text(0, reader->characterCount()), text);
  EXPECT_EQ(reader->text(10, 14), QString::fromUtf8("caf\xc3\xa9"));
  const int smiley = int(text.indexOf(QString::fromUtf8("\xf0\x9f\x98\x80")));
  EXPECT_EQ(reader->text(smiley, smiley + 3), QString::fromUtf8("\xf0\x9f\x98\x80\""));
  // The caret, both ways.
  Editor().SetCaretOffset(int(bytes.find("end")));
  EXPECT_EQ(reader->cursorPosition(), text.indexOf("end"));
  reader->setCursorPosition(smiley + 2);
  EXPECT_EQ(Editor().GetCaretOffset(), int(bytes.find("\";")));
  // Lines and words around an offset.
  int start = 0, end = 0;
  EXPECT_EQ(reader->textAtOffset(smiley, QAccessible::LineBoundary, &start, &end),
            QString::fromUtf8("string s = \"\xf0\x9f\x98\x80\";\n"));
  EXPECT_EQ(start, text.indexOf("string"));
  EXPECT_EQ(reader->textAfterOffset(smiley, QAccessible::LineBoundary, &start, &end), "\n");
  EXPECT_EQ(reader->textBeforeOffset(smiley, QAccessible::LineBoundary, &start, &end),
            QString::fromUtf8("int a; // caf\xc3\xa9\n"));
  EXPECT_EQ(reader->textAtOffset(text.indexOf("string") + 2, QAccessible::WordBoundary, &start, &end), "string");
  EXPECT_EQ(reader->textAtOffset(smiley, QAccessible::CharBoundary, &start, &end),
            QString::fromUtf8("\xf0\x9f\x98\x80"));
  // Selections and edits.
  reader->addSelection(10, 14);
  ASSERT_EQ(reader->selectionCount(), 1);
  EXPECT_EQ(Editor().SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), long(bytes.find("caf")));
  EXPECT_EQ(Editor().SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND), long(bytes.find('\n')));
  int from = 0, to = 0;
  reader->selection(0, &from, &to);
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(10, 14));
  QAccessibleEditableTextInterface *editor = accessible->editableTextInterface();
  ASSERT_NE(editor, nullptr);
  editor->insertText(smiley + 2, "!");
  editor->replaceText(10, 14, QString::fromUtf8("th\xc3\xa9"));
  editor->deleteText(0, 4);
  EXPECT_EQ(Editor().GetRawText(), "a; // th\xc3\xa9\nstring s = \"\xf0\x9f\x98\x80!\";\n\nend\n");
  // Bytes that are no UTF-8 count one each.
  Editor().SetRawText(std::string("a\xe9" "b\n", 4));
  EXPECT_EQ(reader->characterCount(), 4);
  EXPECT_EQ(reader->text(1, 3), QString::fromLatin1("\xe9" "b"));
}

TEST_F(ScriptEditorTest, MarkersByType) {
  Load("a\nb\nc\nd\n");
  EXPECT_TRUE(Editor().ToggleMarker(2, CCustomEditCtrl::kBookmark));
  Editor().SetMarker(0, CCustomEditCtrl::kBookmark);
  EXPECT_EQ(Editor().FindMarker(0, CCustomEditCtrl::kBookmark, true), 2);
  EXPECT_EQ(Editor().FindMarker(2, CCustomEditCtrl::kBookmark, true), 0) << "wraps around";
  EXPECT_EQ(Editor().FindMarker(0, CCustomEditCtrl::kBookmark, false), 2);
  m_view->MarkCurrentLine(1);
  m_view->MarkCurrentLine(3);
  EXPECT_EQ(Editor().GetMarkerLines(CCustomEditCtrl::kCurrentLine), std::vector<int>{3});
  m_view->MarkBreakpoint(3, true);
  Editor().DeleteAllMarkers(CCustomEditCtrl::kBreakpoint | CCustomEditCtrl::kBreakpointLine);
  EXPECT_TRUE(Editor().HasMarker(3, CCustomEditCtrl::kCurrentLine));
  EXPECT_FALSE(Editor().HasMarker(3, CCustomEditCtrl::kBreakpoint));
  EXPECT_FALSE(Editor().ToggleMarker(2, CCustomEditCtrl::kBookmark));
  // Lines that do not exist are left alone.
  Editor().SetMarker(40, CCustomEditCtrl::kBreakpoint);
  EXPECT_TRUE(Editor().GetMarkerLines(CCustomEditCtrl::kBreakpoint).empty());
}

TEST_F(ScriptEditorTest, OnlyTheMarkerMarginTogglesOnDoubleClick) {
  Load("int a;\nint b;\nint c;\n");
  QWidget *viewport = Editor().viewport();
  const int lineHeight = Editor().textHeight(0);
  const int y = lineHeight + lineHeight / 2; // line 1
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(5, y));
  EXPECT_TRUE(Editor().HasMarker(1, CCustomEditCtrl::kBreakpoint));
  m_view->ShowLineNumbers(true);
  const int numbers = Editor().marginWidth(CCustomEditCtrl::kMarkerMargin) + 10;
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(numbers, lineHeight * 2 + 2));
  EXPECT_FALSE(Editor().HasMarker(2, CCustomEditCtrl::kBreakpoint)) << "line-number margin";
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(5, y));
  EXPECT_FALSE(Editor().HasMarker(1, CCustomEditCtrl::kBreakpoint));
}

TEST_F(ScriptEditorTest, ShiftClickSelectsFromTheCaret) {
  Load("abcdefghij klmnop\n");
  Editor().SetCaretOffset(2);
  const int x = int(Editor().SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, 9l));
  const int y = int(Editor().SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0ul, 9l));
  QTest::mouseClick(Editor().viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x + 1, y + 3));
  EXPECT_EQ(Editor().GetCaretOffset(), 2) << "the caret stays";
  EXPECT_EQ(Editor().selectedText(), "cdefghi");
}

TEST_F(ScriptEditorTest, MemberListsAndArrows) {
  Load("");
  Editor().setFocus();
  QTest::keyClicks(&Editor(), "this.");
  EXPECT_EQ(Editor().GetRawText(), "this->");
  ASSERT_FALSE(Editor().ShownMemberList().empty());
  EXPECT_EQ(Editor().ShownMemberList().front(), "CMyClass");
  EXPECT_TRUE(Editor().isListActive());
  Editor().cancelList();
  Editor().SetRawText("");
  QTest::keyClicks(&Editor(), "x.");
  EXPECT_EQ(Editor().GetRawText(), "x.");
}

TEST_F(ScriptEditorTest, TipsShowDeclarationsAndValuesWhileHalted) {
  Load("DoMain(); value = 3;\n");
  bool halted = false;
  std::vector<std::string> asked;
  m_view->SetValueTipPort([&halted] { return halted; },
                          [&asked](const std::string &name) { asked.push_back(name); });
  Editor().RequestTipAt(2, QPoint(10, 10));
  EXPECT_EQ(Editor().ShownTip(), "int CMyClass::DoMain ()");
  Editor().ShowTip({}, {});
  Editor().RequestTipAt(12, QPoint(10, 10));
  EXPECT_TRUE(asked.empty()) << "nothing is asked while not halted";
  halted = true;
  Editor().RequestTipAt(12, QPoint(10, 10));
  EXPECT_EQ(asked, std::vector<std::string>{"value"});
  EXPECT_EQ(Editor().ShownTip(), "");
  m_view->TakeToolTipValue(SWatchValue{"value", "3", 1, 1});
  Editor().RequestTipAt(13, QPoint(10, 10));
  EXPECT_EQ(Editor().ShownTip(), "value = 3");
  Editor().ShowTip({}, {});
}

TEST_F(ScriptEditorTest, OutlineCollapsesAndGoingToALineOpensIt) {
  Load("void main()\n{\n  int a;\n  int b;\n}\n");
  Editor().CollapseAll();
  EXPECT_FALSE(Editor().SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 2ul));
  if (const char *folder = std::getenv("KV_GRAB_DIR")) {
    QApplication::processEvents();
    m_view->grab().save(QString::fromUtf8(folder) + "/EditorCollapsed.png");
  }
  Editor().GoToLine(3);
  EXPECT_TRUE(Editor().SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 2ul));
  EXPECT_EQ(Editor().GetCaretLine(), 2);
}

TEST_F(ScriptEditorTest, FontDialogChoosesFontAndTextColour) {
  Load("int a;\n");
  const QColor before = Editor().TextColour();
  const QColor chosen(0, 128, 64);
  QFont font("Monospace");
  font.setPointSize(17);
  font.setUnderline(true);
  // The user picks the font, then the colour in the colour chooser, then OK.
  AnswerNextDialog([&](QWidget *dialog) {
    auto *fontDialog = qobject_cast<CEditorFontDlg *>(dialog);
    ASSERT_NE(fontDialog, nullptr);
    EXPECT_EQ(fontDialog->SelectedColour(), before);
    fontDialog->FontPart()->setCurrentFont(font);
    AnswerNextDialog([&, fontDialog](QWidget *colours) {
      auto *chooser = qobject_cast<QColorDialog *>(colours);
      ASSERT_NE(chooser, nullptr);
      chooser->setCurrentColor(chosen);
      chooser->accept();
      QMetaObject::invokeMethod(fontDialog, &QDialog::accept, Qt::QueuedConnection);
    });
    QTest::mouseClick(fontDialog->ColourButton(), Qt::LeftButton);
  });
  m_view->OnSetFont();
  EXPECT_EQ(Editor().TextColour(), chosen);
  EXPECT_EQ(Editor().EditorFont().pointSize(), 17);
  EXPECT_TRUE(Editor().EditorFont().underline());

  // Cancel changes nothing.
  AnswerNextDialog([&](QWidget *dialog) {
    auto *fontDialog = qobject_cast<CEditorFontDlg *>(dialog);
    ASSERT_NE(fontDialog, nullptr);
    EXPECT_EQ(fontDialog->SelectedColour(), chosen);
    fontDialog->SetColour(Qt::red);
    fontDialog->reject();
  });
  m_view->OnSetFont();
  EXPECT_EQ(Editor().TextColour(), chosen);
}

TEST_F(ScriptEditorTest, FontDialogTakesEnterAndEscapeForTheWholeDialog) {
  // Escape in the font part (a field of Qt's font dialog held as a page)
  // cancels the whole dialog, and Enter there confirms it: neither closes
  // the part alone and leaves an empty window behind.
  Load("int a;\n");
  const QColor before = Editor().TextColour();
  struct SCase {
    Qt::Key key;
    QDialog::DialogCode result;
  };
  for (const SCase &c : {SCase{Qt::Key_Escape, QDialog::Rejected},
                         SCase{Qt::Key_Return, QDialog::Accepted},
                         SCase{Qt::Key_Enter, QDialog::Accepted}}) {
    SCOPED_TRACE(c.key);
    CEditorFontDlg dialog(Editor().EditorFont(), before);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto *field = dialog.FontPart()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, c.key);
    EXPECT_FALSE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_EQ(dialog.result(), c.result);
    dialog.show();
    EXPECT_TRUE(dialog.FontPart()->isVisibleTo(&dialog)) << "the font part was closed alone";
  }
}

TEST_F(ScriptEditorTest, TheFontPartsListsAndFieldsAreNamedAsTheirLabels) {
  CEditorFontDlg dialog(Editor().EditorFont(), Qt::darkBlue);
  QStringList names;
  for (QListView *list : dialog.FontPart()->findChildren<QListView *>())
    names << QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name);
  EXPECT_EQ(names, (QStringList{"Font", "Font style", "Size"}));
  // Every field of the part has a name too.
  for (QLineEdit *field : dialog.FontPart()->findChildren<QLineEdit *>())
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name).isEmpty());
}

TEST_F(ScriptEditorTest, FontDialogLooksRight) {
  CEditorFontDlg dialog(Editor().EditorFont(), Qt::darkBlue);
  CheckWindowLook(&dialog, "editor_font.png");
}

// The font dialog starts from the font the editor shows: a family this
// computer has, at the size shown, not the family asked for that it lacks.
TEST_F(ScriptEditorTest, TheEditorsFontIsTheFontItShows) {
  Load("int a;\n");
  const QFont font = Editor().EditorFont();
  EXPECT_TRUE(QFontDatabase::families().contains(font.family())) << font.family().toStdString();
  EXPECT_EQ(font.family(), QFontInfo(font).family());
  EXPECT_GT(font.pointSizeF(), 0);
  EXPECT_EQ(font.weight(), QFont::Normal);
  // The font dialog opens on it: the family, the size, an upright style.
  QFontDialog dialog(font);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  dialog.setCurrentFont(font);
  EXPECT_EQ(dialog.currentFont().family(), font.family());
  EXPECT_EQ(dialog.currentFont().pointSize(), QFontInfo(font).pointSize());
  EXPECT_FALSE(dialog.currentFont().italic());
  EXPECT_FALSE(dialog.currentFont().bold());
}

// The colours of the script's text are made for a white page: an editor
// made while a dark look is on (the look kept from the last session) shows
// its text on white as one made before the look changed does.
TEST(ScriptEditorLookTest, TheTextStaysOnWhiteUnderADarkLook) {
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  dark.setColor(QPalette::Base, QColor(40, 40, 40));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Window, QColor(50, 50, 50));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  QApplication::setPalette(dark);
  CKelvanorScriptDebuggerDoc doc;
  doc.OnNewDocument(1);
  doc.SetText("void main()\n{\n  int a = 1; // one\n}\n");
  CKelvanorScriptDebuggerView view(doc);
  view.OnInitialUpdate(false);
  QApplication::setPalette(before);
  CCustomEditCtrl &editor = view.Editor();
  constexpr long kWhite = 0xFFFFFF; // the component's colours are 0xBBGGRR
  constexpr long kBlack = 0x000000;
  for (int style : {int(QsciScintillaBase::STYLE_DEFAULT), 0, 1, kFirstBlockStyle}) {
    SCOPED_TRACE(style);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, style), kWhite);
  }
  EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 0l), kBlack);
  EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETCARETFORE), kBlack);
}

} // namespace
