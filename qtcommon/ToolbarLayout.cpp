//===- ToolbarLayout.cpp - The customisable tool bar layout ---------------===//

#include "qtcommon/ToolbarLayout.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <charconv>

namespace {

// Save and Load must use the same group name, and Save removes everything in this group before
// writing.
constexpr const char *kGroup = "Toolbars";
// Load accepts only a layout stored under exactly this number, so changing it makes every stored
// layout be ignored in favour of the current bars.
constexpr int kVersion = 1;

/// Parses one decimal integer; false for anything else.
bool ParseInt(const QString &text, int &value) {
  // The whole trimmed text must be one number: "12a" stops before the end and an out-of-range
  // number sets the error, so both fail. A minus sign is accepted, so callers check the range
  // themselves. For "12a" value has already been overwritten, hence it counts only when the result
  // is true.
  const std::string bytes = text.trimmed().toStdString();
  const char *end = bytes.data() + bytes.size();
  const auto [stop, error] = std::from_chars(bytes.data(), end, value);
  return error == std::errc() && stop == end && !bytes.empty();
}

// Separators are written as "0", so SplitButtons gets them back. An empty bar becomes an empty
// text, which reads back as no buttons and not as the defaults.
QString JoinButtons(const std::vector<int> &buttons) {
  QStringList parts;
  for (int id : buttons)
    parts << QString::number(id);
  return parts.join(',');
}

/// The button list of \p text: the valid numbers, at most \p limit.
std::vector<int> SplitButtons(const QString &text, size_t limit) {
  std::vector<int> buttons;
  // Bad entries are dropped one by one and the rest keep their order: "5,0,5,x,0" gives 5, 0, 0,
  // since the second 5 is a duplicate and x is no number.
  for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
    int id = 0;
    if (buttons.size() >= limit)
      break;
    // A command stands once on a bar; separators as often as they like.
    if (ParseInt(part, id) && id >= 0 &&
        (id == 0 || std::find(buttons.begin(), buttons.end(), id) == buttons.end()))
      buttons.push_back(id);
  }
  return buttons;
}

std::string CutTitle(std::string title, size_t limit) {
  if (title.size() > limit)
    title.resize(limit);
  return title;
}

} // namespace

// m_bars copies the member m_defaults, not the parameter, which has been moved from by then. This
// relies on m_defaults being declared before m_bars in the class.
CToolbarLayout::CToolbarLayout(std::vector<SToolbarLayoutBar> defaults, int firstUserId)
    : m_defaults(std::move(defaults)), m_bars(m_defaults), m_firstUserId(firstUserId) {}

int CToolbarLayout::IndexOf(int id) const {
  for (size_t i = 0; i < m_bars.size(); ++i)
    if (m_bars[i].id == id)
      return int(i);
  return -1;
}

//===----------------------------------------------------------------------===//
// Buttons
//===----------------------------------------------------------------------===//

bool CToolbarLayout::InsertButton(size_t bar, size_t position, int command) {
  if (!IsBar(bar) || command < 0)
    return false;
  std::vector<int> &buttons = m_bars[bar].buttons;
  if (buttons.size() >= size_t(kMaxButtons) || (command != 0 && Holds(bar, command)))
    return false;
  // A position past the end is clamped, since an iterator beyond end() would be undefined.
  buttons.insert(buttons.begin() + std::ptrdiff_t(std::min(position, buttons.size())), command);
  return true;
}

bool CToolbarLayout::RemoveButton(size_t bar, size_t position) {
  if (!IsBar(bar) || position >= m_bars[bar].buttons.size())
    return false;
  std::vector<int> &buttons = m_bars[bar].buttons;
  buttons.erase(buttons.begin() + std::ptrdiff_t(position));
  return true;
}

bool CToolbarLayout::MoveButton(size_t fromBar, size_t fromPosition, size_t toBar,
                                size_t toPosition) {
  if (!IsBar(fromBar) || !IsBar(toBar) || fromPosition >= m_bars[fromBar].buttons.size())
    return false;
  const int command = m_bars[fromBar].buttons[fromPosition];
  // Everything InsertButton could refuse on another bar is checked before the button is taken off,
  // otherwise a refused move would lose it. Within one bar the removal itself frees the place and
  // the command.
  if (fromBar != toBar &&
      (m_bars[toBar].buttons.size() >= size_t(kMaxButtons) || (command != 0 && Holds(toBar, command))))
    return false;
  RemoveButton(fromBar, fromPosition);
  // The target counts after the removal: in 10, 20, 30, moving position 0 to 1 leaves 20, 30 and
  // then gives 20, 10, 30.
  return InsertButton(toBar, toPosition, command);
}

bool CToolbarLayout::Holds(size_t bar, int command) const {
  // The index is not checked here, so callers test IsBar first.
  const std::vector<int> &buttons = m_bars[bar].buttons;
  return std::find(buttons.begin(), buttons.end(), command) != buttons.end();
}

//===----------------------------------------------------------------------===//
// Bars
//===----------------------------------------------------------------------===//

int CToolbarLayout::FreeUserId() const {
  // Numbers of deleted bars are given out again. As 0 means none free, the user range must not
  // contain 0.
  for (int id = m_firstUserId; id < m_firstUserId + kMaxUserBars; ++id)
    if (IndexOf(id) < 0)
      return id;
  return 0;
}

std::string CToolbarLayout::NextUserTitle() const {
  // The loop ends because a finite number of bars can block only as many titles. Gaps are filled:
  // with "Custom 1" and "Custom 3" the result is "Custom 2".
  for (int n = 1;; ++n) {
    const std::string title = "Custom " + std::to_string(n);
    if (std::none_of(m_bars.begin(), m_bars.end(),
                     [&](const SToolbarLayoutBar &bar) { return bar.title == title; }))
      return title;
  }
}

int CToolbarLayout::CreateUserBar(const std::string &title) {
  const int id = FreeUserId();
  if (id == 0)
    return -1;
  SToolbarLayoutBar bar;
  bar.id = id;
  bar.title = title.empty() ? NextUserTitle() : CutTitle(title, kMaxTitle);
  bar.user = true;
  // User bars go behind the program's bars, which keeps every index below m_defaults.size() a
  // program bar, as IsDefaultBar assumes.
  m_bars.push_back(std::move(bar));
  return int(m_bars.size() - 1);
}

bool CToolbarLayout::RenameBar(size_t bar, const std::string &title) {
  if (!IsBar(bar) || !m_bars[bar].user || title.empty())
    return false;
  m_bars[bar].title = CutTitle(title, kMaxTitle);
  return true;
}

bool CToolbarLayout::DeleteBar(size_t bar) {
  if (!IsBar(bar) || !m_bars[bar].user)
    return false;
  // The bars behind it move down by one, so indices held from before the call no longer fit.
  m_bars.erase(m_bars.begin() + std::ptrdiff_t(bar));
  return true;
}

bool CToolbarLayout::ResetBar(size_t bar) {
  if (!IsDefaultBar(bar))
    return false;
  // Visibility survives the reset; buttons, title and text labels come from the defaults at the
  // same index.
  const bool visible = m_bars[bar].visible;
  m_bars[bar] = m_defaults[bar];
  m_bars[bar].visible = visible;
  return true;
}

void CToolbarLayout::ResetAll() {
  for (size_t bar = 0; bar < m_defaults.size(); ++bar)
    ResetBar(bar);
}

void CToolbarLayout::SetTextLabels(size_t bar, bool on) {
  // An index out of range is ignored silently, as in SetVisible.
  if (IsBar(bar))
    m_bars[bar].textLabels = on;
}

void CToolbarLayout::SetVisible(size_t bar, bool on) {
  if (IsBar(bar))
    m_bars[bar].visible = on;
}

//===----------------------------------------------------------------------===//
// Options and images
//===----------------------------------------------------------------------===//

int CToolbarLayout::UserImage(int command) const {
  auto found = m_userImages.find(command);
  return found == m_userImages.end() ? -1 : found->second;
}

void CToolbarLayout::SetUserImage(int command, int image) {
  // Negative numbers are never stored, so UserImage can use -1 for none.
  if (image < 0)
    m_userImages.erase(command);
  else
    m_userImages[command] = image;
}

//===----------------------------------------------------------------------===//
// Keeping
//===----------------------------------------------------------------------===//

void CToolbarLayout::Save(QSettings &settings) const {
  // Without this, a layout with fewer bars would leave the old array entries behind. It comes
  // before beginGroup because keys are relative to the open group.
  settings.remove(kGroup);
  settings.beginGroup(kGroup);
  settings.setValue("Version", kVersion);
  settings.setValue("LargeIcons", m_options.largeIcons);
  settings.setValue("ToolTips", m_options.toolTips);
  settings.setValue("ShortcutsInTips", m_options.shortcutsInTips);
  settings.setValue("MenuAnimations", m_options.menuAnimations);
  settings.beginWriteArray("Bar", int(m_bars.size()));
  for (size_t i = 0; i < m_bars.size(); ++i) {
    const SToolbarLayoutBar &bar = m_bars[i];
    settings.setArrayIndex(int(i));
    settings.setValue("Id", bar.id);
    settings.setValue("Title", QString::fromStdString(bar.title));
    settings.setValue("Buttons", JoinButtons(bar.buttons));
    settings.setValue("TextLabels", bar.textLabels);
    settings.setValue("Visible", bar.visible);
  }
  settings.endArray();
  // Stored as command:image pairs, for example "12:3,40:0".
  QStringList images;
  for (const auto &[command, image] : m_userImages)
    images << QString("%1:%2").arg(command).arg(image);
  settings.setValue("UserImages", images.join(','));
  settings.endGroup();
}

bool CToolbarLayout::Load(QSettings &settings) {
  settings.beginGroup(kGroup);
  // A missing version reads as 0 and fails too. The test precedes any change, so the layout stays
  // as it was.
  if (settings.value("Version").toInt() != kVersion) {
    settings.endGroup();
    return false;
  }
  // Program bars without a usable stored entry keep these defaults.
  m_bars = m_defaults;
  m_userImages.clear();
  m_options.largeIcons = settings.value("LargeIcons", false).toBool();
  m_options.toolTips = settings.value("ToolTips", true).toBool();
  m_options.shortcutsInTips = settings.value("ShortcutsInTips", true).toBool();
  m_options.menuAnimations = settings.value("MenuAnimations", false).toBool();
  // With 3 program bars at most 13 entries are read, whatever size is stored.
  const int count = std::min(settings.beginReadArray("Bar"), int(m_defaults.size()) + kMaxUserBars);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    int id = 0;
    if (!ParseInt(settings.value("Id").toString(), id))
      continue;
    SToolbarLayoutBar bar;
    bar.id = id;
    bar.title = CutTitle(settings.value("Title").toString().toStdString(), kMaxTitle);
    bar.buttons = SplitButtons(settings.value("Buttons").toString(), size_t(kMaxButtons));
    bar.textLabels = settings.value("TextLabels", false).toBool();
    bar.visible = settings.value("Visible", true).toBool();
    // Entries are matched by number, not by array position, so a changed order of the program's
    // bars does no harm.
    const int index = IndexOf(id);
    if (index >= 0 && IsDefaultBar(size_t(index))) {
      // A program bar keeps its own title.
      bar.title = m_bars[size_t(index)].title;
      m_bars[size_t(index)] = std::move(bar);
      continue;
    }
    // A user bar needs a number of the user range not taken yet.
    if (index >= 0 || id < m_firstUserId || id >= m_firstUserId + kMaxUserBars)
      continue;
    bar.user = true;
    if (bar.title.empty())
      bar.title = NextUserTitle();
    m_bars.push_back(std::move(bar));
  }
  settings.endArray();
  // Malformed pairs are skipped singly: "12:3,7:-1,9" keeps only image 3 for command 12.
  for (const QString &pair : settings.value("UserImages").toString().split(',', Qt::SkipEmptyParts)) {
    const QStringList parts = pair.split(':');
    int command = 0;
    int image = 0;
    if (parts.size() == 2 && ParseInt(parts[0], command) && ParseInt(parts[1], image) && image >= 0)
      m_userImages[command] = image;
  }
  settings.endGroup();
  return true;
}
