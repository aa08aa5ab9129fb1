//===- FrameMenus.cpp - Menus, keys, tool bars and panes of the frame -----===//

#include "app/frame/FrameMenus.h"

#include "app/common/CommandIds.h"
#include "document/display/StatusTexts.h"

#include <algorithm>
#include <map>

namespace {

// Holds the fixed tables of the main window, namely the menu tree, keys, tool bars, status panes
// and button icons, and the functions that search or measure them. The command number ties the
// tables together, so a new command may need a row in several of them. CommandToolTip gets its
// text from MenuTextOf, which searches MainMenu; ToolbarRowsFor tries the arrangements against
// widths that its caller passes in. The tables are built on first use and not changed afterwards,
// so references to them stay valid.
SMenuEntry Item(const char *text, int id) { return {SMenuEntry::EKind::Item, text, id, {}}; }
// Relies on the default values of SMenuEntry describing a separator, so a change of those defaults
// would change the menus.
SMenuEntry Sep() { return {}; }
SMenuEntry Popup(const char *text, std::vector<SMenuEntry> entries) {
  return {SMenuEntry::EKind::Popup, text, 0, std::move(entries)};
}
// For a popup that carries a number of its own, as the tool bar list does with 59392 and no
// entries. FindItem compares the numbers of items only, so MenuTextOf does not find such a popup
// by its number.
SMenuEntry Popup(const char *text, int listId, std::vector<SMenuEntry> entries) {
  return {SMenuEntry::EKind::Popup, text, listId, std::move(entries)};
}

// In the texts, & marks the access key and a tab parts the name from the key shown beside it. That
// key is only text: the key press itself is bound through MainAccelerators, so a changed key must
// be changed in both, as with "&New\tCtrl+N" here and "Ctrl+N" with 57600 there. Some of these
// notes, such as "Ctrl + Push Mouse Wheel", have no row there.
std::vector<SMenuEntry> BuildMainMenu() {
  // The order of the entries need not follow the numbers: Windows 7 with 33138 stands between
  // 33129 and 33130. The look functions work from the number, so entries can be moved, but a
  // number must not be changed without its constant in CommandIds.h and its rows in the other
  // tables.
  return {
      Popup("&File",
            {
                Item("&New\tCtrl+N", 57600),
                Item("&Open...\tCtrl+O", 57601),
                Item("&Save\tCtrl+S", 57603),
                Item("Save &As...", 57604),
                Sep(),
                Item("Add Net to Current Net...", 32899),
                Item("Export...", 32870),
                Sep(),
                Item("Set File Password (Encryption)...", 32974),
                Item("Remove File Password (Encryption)", 32975),
                Sep(),
                Item("Set Default Password (Encryption)...", 32972),
                Item("Remove Default Password (Encryption)", 32973),
                Sep(),
                Item("&Print...\tCtrl+P", 57607),
                Item("Print Pre&view", 57609),
                Item("P&rint Setup...", 57606),
                Sep(),
                Item("CSV file separator settings...", 32959),
                Sep(),
                Item("Reset to default settings...", 33010),
                Sep(),
                Item("Recent File", 57616),
                Sep(),
                Item("E&xit", 57665),
            }),
      Popup("&Edit",
            {
                Item("&Undo\tCtrl+Z", 57643),
                Item("&Redo\tCtrl+Y", 57644),
                Item("Set Undo Buffer Size...", 32869),
                Sep(),
                Item("&Copy\tCtrl+C", 57634),
                Item("&Paste\tCtrl+V", 57637),
                Item("Paste Neuron Activations\tAlt + V", 32828),
                Item("&Delete\t<Del>", 32774),
                Sep(),
                Popup("Select...",
                      {
                          Item("Select &All\tCtrl+A", 57642),
                          Sep(),
                          Item("Select Round Robin Links", 32829),
                          Sep(),
                          Item("Select Output Links\tCtrl + Alt + O", 32845),
                          Item("Select Input Links\tCtrl + Alt + I", 32846),
                          Sep(),
                          Item("Select Destination Neurons/Groups\tCtrl + Alt + D", 32916),
                          Item("Select Source Neurons/Groups\tCtrl + Alt + S", 32915),
                          Sep(),
                          Item("Select Next Neurons/Groups\tCtrl + Alt + N", 32917),
                          Item("Select Previous Neurons/Groups\tCtrl + Alt + P", 32918),
                          Item("Trace Selection Downwards\tDOWN ARROW", 32919),
                          Item("Trace Selection  Upwards\tUP ARROW", 32920),
                          Sep(),
                          Item("Select Links FROM Extra Selection", 32847),
                          Item("Select Links TO Extra Selection", 32848),
                          Sep(),
                          Item("Link Auto Selection FROM Extra Selection (by Thresholds)", 32873),
                          Item("Link Auto Selection TO Extra Selection (by Thresholds)", 32875),
                          Item("Link Auto Selection Thresholds...", 32872),
                          Sep(),
                          Item("Neuron Auto Selection (by Thresholds)\tAlt + A", 32825),
                          Item("Neuron Auto Selection Thresholds...", 32824),
                          Sep(),
                          Item("Select Neurons of Current Relation", 33081),
                          Item("Select Sub Net of Current Relation", 32993),
                          Item("Select Head Neurons of Current Relation/Sub Net", 32996),
                          Item("Select Tail Neurons of Current Relation/Sub Net", 32997),
                          Sep(),
                          Item("Select Convolutions", 33001),
                      }),
                Sep(),
                Popup("Extra Selection...",
                      {
                          Item("Apply E&xtra Selection\tCtrl+E", 32784),
                          Item("Add to Extra Selection\tAlt+E", 32924),
                          Item("Remove from Extra Selection", 32925),
                          Item("Select Extra Selection", 32926),
                          Item("Cl&ear Extra Selection", 32785),
                      }),
                Sep(),
                Popup("Connect...",
                      {
                          Item("Connect &FROM Extra Selection", 32786),
                          Item("Connect &TO Extra Selection", 32787),
                          Sep(),
                          Item("Random Connect FROM Extra Selection...", 32823),
                          Item("Random Connect TO Extra Selection...", 32822),
                          Sep(),
                          Item("1:1 Connect FROM Extra Selection", 32910),
                          Item("1:1 Connect TO Extra Selection", 32911),
                          Sep(),
                          Item("Matrix Connect FROM Extra Selection...", 32912),
                          Item("Matrix Connect TO Extra Selection...", 32913),
                          Sep(),
                          Item("Interconnect all layers downwards", 32957),
                      }),
                Sep(),
                Popup("Convolutions...",
                      {
                          Item("Establish Convolution (Share Weight/Threshold)", 33003),
                          Item("Remove Convolution(s) (Break Weight/Threshold Shares)", 33004),
                      }),
                Sep(),
                Item("Align &vertically", 32788),
                Item("Align &horizontally", 32789),
                Sep(),
                Item("Equal Spaces Vertical", 32793),
                Item("Equal Spaces Horizontal ", 32792),
                Sep(),
                Item("Snap Selection to Grid", 32799),
                Sep(),
                Item("Properties...", 32794),
                Item("Default Pr&operties...", 32795),
                Sep(),
                Item("Lock Core Properties", 32810),
                Item("Unlock Core Properties", 32811),
                Sep(),
                Item("Neuron Auto Naming...", 32903),
                Popup("Grouping",
                      {
                          Item("Group Element(s)", 32965),
                          Item("Add to Extra Selected Group", 33011),
                          Item("Uncollapse Group(s)", 32966),
                          Item("Collapse Group(s)", 32967),
                          Item("Ungroup Element(s)", 32969),
                          Item("Select Group Members", 32971),
                          Item("Edit Owning Group(s)...", 32998),
                          Item("Auto-Arrange Proxy Ports", 33009),
                      }),
                Item("Edit Current Group Relation...", 33000),
                Sep(),
                Item("Configure Multi Threading...", 32978),
            }),
      Popup("Vie&w",
            {
                Popup("&Application Look",
                      {
                          Item("Windows &2000", 33127),
                          Item("Office &XP", 33128),
                          Item("&Windows XP", 33129),
                          Item("Windows 7", 33138),
                          Item("Office 200&3", 33130),
                          Item("Visual Studio.NET 200&5", 33131),
                          Item("Visual Studio.NET 2008", 33137),
                          Popup("Office 200&7",
                                {
                                    Item("&Blue Style", 33132),
                                    Item("B&lack Style", 33133),
                                    Item("&Silver Style", 33134),
                                    Item("&Aqua Style", 33135),
                                }),
                      }),
                Sep(),
                Item("Zoom &In\tCtrl + Push Mouse Wheel", 32775),
                Item("Zoom &out\tCtrl + Pull Mouse Wheel", 32776),
                Item("Zoom &1:1", 32777),
                Item("&Center", 32778),
                Item("Zoom &Rect", 32779),
                Item("Zoom &Fit", 32790),
                Sep(),
                Item("Standard selection mode", 32780),
                Sep(),
                Item("S&how Links\tCtrl + L", 32804),
                Item("Show Activation Spikes on Links", 32831),
                Item("Show Fire Indicators", 32867),
                Item("Show Winner Neuron", 32888),
                Item("Draw &Links in foreground", 32783),
                Item("Show Layer Info", 32865),
                Item("Use Display Cache", 32842),
                Item("Black Background (with Disp. Cache only)", 32843),
                Sep(),
                Item("Show Grid", 32796),
                Item("Set Grid Width...", 32797),
                Item("Snap To Grid", 32798),
                Sep(),
                Item("Move &Window", 32803),
                Sep(),
                Item("Adjust Precision for Display...", 32980),
                Sep(),
                Item("Update View during Teach", 32821),
                Item("Update View during Think", 32878),
                Sep(),
                Popup("&Toolbars and Docking Windows", 59392, {}),
                Item("Dock and Show all Toolbars\tCtrl + T", 32908),
                Item("&Status Bar", 59393),
            }),
      Popup("&Insert",
            {
                Item("New &Neurons", 32772),
                Item("Neuron Matrix...", 33006),
                Item("Neuron Layer...", 33007),
                Sep(),
                Item("Decay Neurons...", 32927),
                Item("Delay Neurons...", 32928),
                Item("Differential Neuron", 32929),
                Item("Integrator Neurons...", 32960),
                Item("LSTM Block...", 33018),
                Sep(),
                Item("&Output Links", 32781),
                Item("&Input Links", 32782),
            }),
      Popup("Teach",
            {
                Item("Lesson Editor...", 32835),
                Sep(),
                Item("Teacher Manager...", 32808),
                Sep(),
                Item("Net &Error Viewer", 32820),
                Item("Pattern Error Viewer", 32902),
                Item("&Reset Net Error Viewer", 32809),
                Sep(),
                Item("Configure Net Error Function...", 32945),
                Item("Evaluate Net Err&or\tCtrl + U", 32812),
                Sep(),
                Item("Teach Step", 32819),
                Item("&Start Teacher (Auto)", 32816),
                Sep(),
                Item("Pre-Training Teach Step (Current Relation)", 32985),
                Item("Start Pre-Training Teacher (Current Relation - Auto)", 32983),
                Sep(),
                Item("S&top Teacher (Auto)", 32817),
                Sep(),
                Item("&Abort Teacher (Auto)", 32818),
                Sep(),
                Item("Set Teach Speed...", 32849),
                Sep(),
                Item("Capture Best Net on Stock...", 32955),
            }),
      Popup("Net",
            {
                Item("&Analyse Net", 32800),
                Sep(),
                Item("Randomi&ze Net", 32834),
                Item("Shotgun\tCtrl + G", 32948),
                Item("Configure Shotgun...", 32950),
                Sep(),
                Item("&Reset Net", 32830),
                Sep(),
                Item("&Think Step", 32802),
                Sep(),
                Item("Start Thinking (Auto)", 32832),
                Item("Stop Thinking (Auto)", 32833),
                Sep(),
                Item("Set Simulation Speed...", 32837),
                Item("Increase Simulation Speed\tCtrl + I", 32838),
                Item("Reduce Simulation Speed\tCtrl + R", 32839),
                Item("Reset Think Step Counter", 32844),
                Item("Reset Lesson Rep Counter", 32936),
                Popup("Net Specific Settings",
                      {
                          Item("Randomization Settings...", 32988),
                      }),
                Sep(),
            }),
      Popup("Extras",
            {
                Item("Re-assign Input Links FROM Selection TO Extra Selection", 32883),
                Item("Re-assign Output Links FROM Selection TO Extra Selection", 32884),
                Sep(),
                Item("Link Segment Length...", 32840),
                Item("Auto Link Length", 32841),
                Sep(),
                Item("Quick Activation Value...", 32850),
                Item("Apply Quick Activation\tCtrl + 1", 32851),
                Sep(),
                Item("Set Process Priority...", 32860),
                Sep(),
                Item("Executable When Firing...", 32866),
                Sep(),
                Item("Normalization Wizard...", 32896),
                Sep(),
                Item("Reactivate All <Don't Show Again> Messages", 32921),
                Sep(),
                Item("Standby Mode Suppression...", 33005),
            }),
      Popup("WebLink",
            {
                Item("Activate WebLink", 32853),
                Item("Deactivate WebLink", 32854),
                Item("Active Connections...", 32864),
                Sep(),
                Item("Server Settings...", 32855),
                Sep(),
                Item("External Neurons Manager...", 32856),
                Item("Reconnect Extern Neurons", 32859),
                Sep(),
                Item("Make Neurons Public", 32857),
                Item("Make Neurons Extern...", 32863),
                Item("Make Neurons Private", 32858),
                Sep(),
                Item("Enable &Remote Think", 32861),
                Sep(),
                Item("Use Weblink Sync during Think Process", 32877),
                Sep(),
                Item("Enable Nagle &Algorithm", 32862),
            }),
      Popup("Scripting",
            {
                Item("Execute Script...", 32879),
                Item("Execute Selected Script\tF5", 32932),
                Item("Suspend Script Execution", 32930),
                Item("Abort Script Execution", 32901),
                Sep(),
                Item("Show Trace Window", 32934),
                Sep(),
                Item("Check Script Syntax...", 32880),
                Item("Check Syntax of Last Script\tF7", 32935),
                Sep(),
                Item("Enable Remote Scripting", 32881),
                Item("Remote Scripting Path...", 32882),
                Sep(),
                Item("Use Startup Script...", 32885),
                Sep(),
                Item("Scripted Elements...", 32946),
                Sep(),
                Item("Launch Script Debugger", 32953),
            }),
      Popup("Code Generation",
            {
                Popup("C Code",
                      {
                          Item("Configuration...", 32922),
                          Item("Generate Code", 32923),
                      }),
                Popup("C++ Code",
                      {
                          Item("Configuration...", 33141),
                          Item("Generate Code...", 33142),
                      }),
            }),
      Popup("Stock",
            {
                Item("Stock Manager...", 32954),
                Item("Capture Current Net on Stock", 32956),
            }),
      Popup("&Help",
            {
                Item("&Help Topics", 57667),
                Sep(),
                Item("Check For Updates", 32958),
                Item("Enable Automatic Search for Updates", 32981),
                Sep(),
                Item("&About Kelvanor...", 57664),
            }),
  };
}

/// The menu text of \p id below \p entries, null when none.
const SMenuEntry *FindItem(const std::vector<SMenuEntry> &entries, int id) {
  // Goes depth first in menu order, so the first item with the number wins if it appears twice.
  // The result points into the given vector and is valid only while that is neither changed nor
  // destroyed.
  for (const SMenuEntry &entry : entries) {
    // The kind is tested too, since popups carry numbers as well: 0 or a list number must not be
    // taken for a command.
    if (entry.kind == SMenuEntry::EKind::Item && entry.id == id)
      return &entry;
    if (entry.kind == SMenuEntry::EKind::Popup) {
      if (const SMenuEntry *found = FindItem(entry.entries, id))
        return found;
    }
  }
  return nullptr;
}

} // namespace

const std::vector<SMenuEntry> &MainMenu() {
  // Built once, on the first call; C++ guarantees a single initialisation even if several threads
  // make that call at once. References and pointers into the tree then hold until the program
  // ends.
  static const std::vector<SMenuEntry> menu = BuildMainMenu();
  return menu;
}

const std::vector<SAccelerator> &MainAccelerators() {
  // A command may have several keys, as 57634 has Ctrl+C and Ctrl+Insert, but each key may stand
  // here only once: Qt treats a key bound twice in the same window as ambiguous and triggers
  // neither action. Some numbers, such as 57635 and 57680, have no menu item, so no menu text
  // shows their keys.
  static const std::vector<SAccelerator> keys = {
      {"Shift+F1", 57669},    {"Alt+E", 32924},      {"Alt+A", 32825},        {"Ctrl+C", 57634},
      {"Ctrl+Insert", 57634}, {"Alt+C", 32826},      {"Shift+Delete", 57635}, {"Ctrl+X", 57635},
      {"Delete", 32774},      {"Ctrl+E", 32784},     {"Ctrl+V", 57637},       {"Shift+Insert", 57637},
      {"Alt+V", 32828},       {"Ctrl+Y", 57644},     {"Ctrl+A", 57642},       {"Alt+Backspace", 57643},
      {"Ctrl+Z", 57643},      {"Ctrl+1", 32851},     {"Ctrl+Alt+D", 32916},   {"Ctrl+Alt+I", 32846},
      {"Ctrl+Alt+N", 32917},  {"Ctrl+Alt+O", 32845}, {"Ctrl+Alt+P", 32918},   {"Ctrl+Alt+S", 32915},
      {"Ctrl+N", 57600},      {"Ctrl+O", 57601},     {"Ctrl+P", 57607},       {"Ctrl+S", 57603},
      {"F1", 57670},          {"Ctrl+I", 32838},     {"Ctrl+R", 32839},       {"Ctrl+G", 32948},
      {"F6", 57680},          {"Shift+F6", 57681},   {"F7", 32935},           {"F5", 32932},
      {"Ctrl+L", 32804},      {"Ctrl+T", 32908},     {"Ctrl+U", 32812},
  };
  return keys;
}

const std::vector<SToolbarInfo> &MainToolbars() {
  // Each bar has its title, the command that toggles it and its buttons, where 0 is no command but
  // a break between groups. The kToolbar constants serve as positions in the width lists of
  // ToolbarRowWidth, so widths collected in the order of this table must agree with those
  // constants. 32989, 32999 and 33016 have neither a menu item nor a row in ButtonIconOf; the
  // other buttons have an icon row, and a new one needs its own.
  static const std::vector<SToolbarInfo> bars = {
      {"Basic + Edit",
       cmd::kToggleToolbarBasicEdit,
       {57600, 57601, 57603, 0,     57634, 57637, 57643, 57644, 0,     32780, 32772, 33006, 33007, 33018,
        0,     32794, 0,     32774, 0,     32784, 32785, 32924, 32925, 32926, 0,     32845, 32846, 32916,
        32915, 32919, 32920, 0,     33001, 0,     32789, 32788, 32792, 32793, 0,     57669}},
      {"View", cmd::kToggleToolbarView, {32775, 32776, 32779, 32790, 32803}},
      {"Connect",
       cmd::kToggleToolbarConnect,
       {32781, 0, 32782, 0, 32786, 32787, 32823, 32822, 32910, 32911, 32912, 32913, 32957, 0, 33003, 33004}},
      {"Operate",
       cmd::kToggleToolbarOperate,
       {32802, 32832, 32833, 0,     32989, 33000, 32991, 32993, 32996, 32997, 32834, 32830, 32948, 0,
        32808, 0,     32999, 32819, 32816, 32817, 0,     32835, 32820, 32902, 0,     32954, 32956}},
      {"Scripting", cmd::kToggleToolbarScripting, {33016, 32932, 32930, 32901, 0, 32953}},
  };
  return bars;
}

// Lists the arrangements from the fewest rows to the most, two, three and four, because
// ToolbarRowsFor takes the first that fits and so prefers fewer rows. Each arrangement must name
// every bar exactly once; a bar left out would not be measured.
const std::vector<ToolbarRows> &ToolbarArrangements() {
  // The widest bars, "Basic + Edit" and "Operate", get rows of their own
  // before the narrow ones are spread out.
  static const std::vector<ToolbarRows> arrangements = {
      {{kToolbarBasicEdit, kToolbarScripting, kToolbarView}, {kToolbarOperate, kToolbarConnect}},
      {{kToolbarBasicEdit}, {kToolbarOperate}, {kToolbarScripting, kToolbarView, kToolbarConnect}},
      {{kToolbarBasicEdit}, {kToolbarOperate}, {kToolbarScripting, kToolbarView}, {kToolbarConnect}},
  };
  return arrangements;
}

int ToolbarRowWidth(const std::vector<int> &row, const std::vector<int> &barWidths, int gap) {
  // Starts one gap below zero because the loop adds a gap before each bar, also the first. Widths
  // of 100 and 200 with a gap of 5 give -5 + 105 + 205 = 305, which is one gap for two bars.
  int width = -gap;
  // A position outside barWidths counts as width 0 but still adds its gap. A negative one becomes
  // very large as size_t and so fails the same test instead of reading before the vector.
  for (int bar : row)
    width += gap + (size_t(bar) < barWidths.size() ? barWidths[size_t(bar)] : 0);
  // An empty row would otherwise come out as -gap.
  return std::max(width, 0);
}

// Both width lists are indexed by bar; leastWidths holds the bars with their boxes narrowed. The
// result does not say which list made it fit, so a caller that needs to know must measure the rows
// again with ToolbarRowWidth. The reference leads into the static table of ToolbarArrangements and
// stays valid.
const ToolbarRows &ToolbarRowsFor(const std::vector<int> &barWidths,
                                  const std::vector<int> &leastWidths, int available, int gap) {
  auto fits = [&](const ToolbarRows &rows, const std::vector<int> &widths) {
    // One row too wide rules out the arrangement; a row exactly as wide as available still fits.
    return std::all_of(rows.begin(), rows.end(), [&](const std::vector<int> &row) {
      return ToolbarRowWidth(row, widths, gap) <= available;
    });
  };
  // Boxes at their own widths in more rows go before narrower boxes.
  const std::vector<ToolbarRows> &arrangements = ToolbarArrangements();
  // Tries all arrangements with barWidths before any with leastWidths. Say the gap is 0 and Basic
  // + Edit is 700 wide, Operate 800, Scripting 400, View 150 and Connect 400. With 1000 available,
  // two rows fail on 700 + 400 + 150 = 1250, but three fit, the last at 950. With 900 that last
  // row fails too, and four rows fit. With 780 Operate is too wide in each, so the search starts
  // again with the narrower widths.
  for (const std::vector<int> *widths : {&barWidths, &leastWidths})
    for (const ToolbarRows &rows : arrangements)
      if (fits(rows, *widths))
        return rows;
  // Reached when even the narrowed boxes do not fit. The caller still gets an arrangement, the one
  // with the most rows, but at least one of its rows is wider than available.
  return arrangements.back();
}

// Integer division: 300 becomes 150 and 220 becomes 110. A number that is no box gives 0 here too,
// so a new box needs a width only in ToolbarComboWidth.
int ToolbarComboLeastWidth(int id) { return ToolbarComboWidth(id) / 2; }

int ToolbarComboWidth(int id) {
  switch (id) {
  case cmd::kScriptCombo:
  case cmd::kRelationCombo:
    return 300;
  case cmd::kTeacherCombo:
    return 220;
  // 0 marks a number that is none of the three boxes, so the result also tells boxes and buttons
  // apart.
  default:
    return 0;
  }
}

const std::vector<SStatusPane> &MainStatusPanes() {
  // The net error pane is as wide as the widest net error it shows: six
  // digits and a three-digit exponent.
  static const std::string netErrorWidest = FormatNetErrorPane(8.88888e-308);
  // Each pane pairs its number with a sample text that stands for its width, so in the
  // placeholders the length matters and not the words. netErrorWidest is declared before this
  // table because the table reads it while being built, and it is static so that its characters
  // last as long as the table does.
  static const std::vector<SStatusPane> panes = {
      {106, "CURS_POS_PLACE_"},
      {104, "STOCK_SIZE_PLACE_______"},
      {105, "NET_CONTENT_PLACE___________________________________"},
      {102, "THINK_STEP_NO_PLACE______________"},
      {59142, "SIMULATION           SPEED PLACE"},
      {101, netErrorWidest.c_str()},
  };
  return panes;
}

// Returns the text as it stands in the tree, with & and tab; CommandToolTip strips them. Titles of
// popups are not found, and a number without an item gives an empty string.
std::string MenuTextOf(int id) {
  for (const SMenuEntry &popup : MainMenu()) {
    if (const SMenuEntry *found = FindItem(popup.entries, id))
      return found->text;
  }
  return {};
}

// Works in steps that depend on their order: look up the menu text, fall back to a fixed text if
// there is none, cut the key off, remove the & marks, then trim the end. "&Open...\tCtrl+O"
// becomes "&Open..." and then "Open...". An empty result means that the number has no text here.
std::string CommandToolTip(int id) {
  std::string text = MenuTextOf(id);
  // The menu text goes first, so a case in this switch has no effect for a number that also has a
  // menu item. The texts returned here skip the steps below and must be written ready to show,
  // without & or tab.
  if (text.empty()) {
    switch (id) {
    case cmd::kSelectRelationNeurons:
      return "Select Neurons of Current Relation/Sub Net";
    case cmd::kContextHelp:
      return "Help";
    case cmd::kRelationCombo:
      return "Select Relation";
    case cmd::kTeacherCombo:
      return "Select Teacher";
    case cmd::kScriptCombo:
      return "Executed scripts";
    // Keys without a menu item.
    case cmd::kEditCut:
      return "Cut";
    case cmd::kAltC:
      return "Copy to Net Clipboard";
    default:
      return {};
    }
  }
  // Goes before the trimming, because cutting at the tab can leave blanks at the new end. A text
  // without a tab stays whole.
  if (size_t tab = text.find('\t'); tab != std::string::npos)
    text.erase(tab);
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips an & that marks the access key, while a doubled one, which Qt menus show as a literal
    // &, comes out single. In "A && B" the first is followed by another and is kept, the second is
    // followed by a blank and is skipped, which leaves "A & B". An & at the very end has no letter
    // to mark and is kept.
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&')
      continue;
    plain += text[i];
  }
  // "Equal Spaces Horizontal " ends in a blank in the menu table, which would otherwise stay in
  // the tip. The test for empty must come first, since back() on an empty string is undefined.
  while (!plain.empty() && plain.back() == ' ')
    plain.pop_back();
  return plain;
}

// Looks up the two icon names of a button by its command number and returns them as a copy. An
// empty first name, as for 32780 with "select-mode", means that the button has no theme name and
// depends on the program's own icon; each row has an own name.
SButtonIcon ButtonIconOf(int id) {
  // Command number, then the theme's name and the program's own icon.
  static const std::map<int, SButtonIcon> icons = {
      {57600, {"document-new", "new"}},
      {57601, {"document-open", "open"}},
      {57603, {"document-save", "save"}},
      {57634, {"edit-copy", "copy"}},
      {57637, {"edit-paste", "paste"}},
      {57643, {"edit-undo", "undo"}},
      {57644, {"edit-redo", "redo"}},
      {32780, {"", "select-mode"}},
      {32772, {"", "neuron-new"}},
      {33006, {"", "neuron-matrix"}},
      {33007, {"", "neuron-layer"}},
      {33018, {"", "lstm"}},
      {32794, {"document-properties", "properties"}},
      {32774, {"edit-delete", "delete"}},
      {32784, {"", "xsel-apply"}},
      {32785, {"", "xsel-clear"}},
      {32924, {"", "xsel-add"}},
      {32925, {"", "xsel-remove"}},
      {32926, {"", "xsel-select"}},
      {32845, {"", "sel-out-links"}},
      {32846, {"", "sel-in-links"}},
      {32916, {"", "sel-dest"}},
      {32915, {"", "sel-source"}},
      {32919, {"go-down", "trace-down"}},
      {32920, {"go-up", "trace-up"}},
      {33001, {"", "sel-conv"}},
      {32789, {"", "align-column"}},
      {32788, {"", "align-row"}},
      {32792, {"", "space-h"}},
      {32793, {"", "space-v"}},
      {57669, {"help-contents", "help"}},
      {32775, {"zoom-in", "zoom-in"}},
      {32776, {"zoom-out", "zoom-out"}},
      {32779, {"", "zoom-rect"}},
      {32790, {"zoom-fit-best", "zoom-fit"}},
      {32803, {"", "move-window"}},
      {32781, {"", "links-out"}},
      {32782, {"", "links-in"}},
      {32786, {"", "connect-from"}},
      {32787, {"", "connect-to"}},
      {32823, {"", "random-from"}},
      {32822, {"", "random-to"}},
      {32910, {"", "one-to-one-from"}},
      {32911, {"", "one-to-one-to"}},
      {32912, {"", "matrix-from"}},
      {32913, {"", "matrix-to"}},
      {32957, {"", "interconnect"}},
      {33003, {"", "conv-add"}},
      {33004, {"", "conv-remove"}},
      {32802, {"", "think-step"}},
      {32832, {"media-playback-start", "think-start"}},
      {32833, {"media-playback-stop", "think-stop"}},
      {33000, {"", "relation-edit"}},
      {32991, {"", "relation-neurons"}},
      {32993, {"", "relation-subnet"}},
      {32996, {"", "relation-heads"}},
      {32997, {"", "relation-tails"}},
      {32834, {"", "randomize"}},
      {32830, {"", "reset-net"}},
      {32948, {"", "shotgun"}},
      {32808, {"", "teacher-manager"}},
      {32819, {"", "teach-step"}},
      {32816, {"", "teach-start"}},
      {32817, {"", "teach-stop"}},
      {32835, {"", "lesson-editor"}},
      {32820, {"", "net-error-viewer"}},
      {32902, {"", "pattern-error-viewer"}},
      {32954, {"", "stock-manager"}},
      {32956, {"", "stock-capture"}},
      {32932, {"", "script-run"}},
      {32930, {"media-playback-pause", "script-pause"}},
      {32901, {"process-stop", "script-abort"}},
      {32953, {"", "debugger"}},
  };
  auto it = icons.find(id);
  // A number without a row, such as 32989, gets a default SButtonIcon rather than an error, so the
  // caller has to cope with a button that has no icon.
  return it == icons.end() ? SButtonIcon{} : it->second;
}
