//===- CfgSleepModeSuppressionDlg.cpp - The standby suppression dialog ----===//

#include "app/dialogs/CfgSleepModeSuppressionDlg.h"

#include "training/System.h"
#include "app/widgets/DialogHelp.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Indexed in step with m_groups and the modes array: 0 think, 1 teach, 2 script. Reordering the
// titles alone would put a choice under the wrong process.
constexpr std::array<const char *, 3> kGroupTitles = {
    "Think Process Running", "Teach Process Running", "Script Running"};
} // namespace

CCfgSleepModeSuppressionDlg::CCfgSleepModeSuppressionDlg(const std::array<int32_t, 3> &modes,
                                                         QWidget *parent)
    : QDialog(parent) {
  SetDialogHelpId(this, 256);
  setWindowTitle("Configure Standby Mode Suppression");
  auto *layout = new QVBoxLayout(this);
  auto *intro = new QLabel("Select for each background operation mode in Kelvanor what kind of "
                           "standby mode suppression shall be performed:",
                           this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  for (size_t g = 0; g < m_groups.size(); ++g) {
    auto *box = new QGroupBox(kGroupTitles[g], this);
    auto *boxLayout = new QVBoxLayout(box);
    // One button group per box keeps the choices exclusive within that process and independent of
    // the other two.
    m_groups[g] = new QButtonGroup(box);
    for (int mode = 0; mode < int(g_standbyModeTexts.size()); ++mode) {
      // A string_view need not end in a null character, so its length is passed along.
      std::string_view text = g_standbyModeTexts[size_t(mode)];
      auto *radio = new QRadioButton(QString::fromUtf8(text.data(), qsizetype(text.size())), box);
      radio->setObjectName(QString("mode%1_%2").arg(g).arg(mode));
      // The button id is the mode number itself, which lets GetModes use checkedId without a
      // lookup.
      m_groups[g]->addButton(radio, mode);
      boxLayout->addWidget(radio);
    }
    // button() gives null for an id the group does not have, so an unknown mode leaves that group
    // with nothing checked.
    if (QAbstractButton *checked = m_groups[g]->button(modes[g]))
      checked->setChecked(true);
    layout->addWidget(box);
  }
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Reads the buttons as they stand, whether or not OK was pressed, so the caller has to test the
// dialog result first. checkedId is -1 for a group with nothing checked, which becomes 0: opening
// with {2, 7, 1} and changing nothing gives {2, 0, 1}.
std::array<int32_t, 3> CCfgSleepModeSuppressionDlg::GetModes() const {
  std::array<int32_t, 3> modes{};
  for (size_t g = 0; g < m_groups.size(); ++g)
    modes[g] = m_groups[g]->checkedId() < 0 ? 0 : m_groups[g]->checkedId();
  return modes;
}
