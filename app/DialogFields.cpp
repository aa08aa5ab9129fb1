//===- DialogFields.cpp - Number fields of dialogs ------------------------===//

#include "app/DialogFields.h"

#include "app/LessonEditorLogic.h"
#include "platform/UiService.h"

#include <QLineEdit>

#include <charconv>

namespace {

std::string Trimmed(const std::string &text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos)
    return {};
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

} // namespace

std::optional<uint32_t> ParseDialogUnsigned(const std::string &text) {
  std::string digits = Trimmed(text);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || ptr != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

std::optional<double> ParseDialogDouble(const std::string &text) {
  std::string number = Trimmed(text);
  if (number.empty())
    return std::nullopt;
  // The longest number at the start must be the whole text.
  const char *first = number.data();
  const char *last = first + number.size();
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::invalid_argument || ptr != last)
    return std::nullopt;
  if (ec == std::errc::result_out_of_range)
    value = ParseGridValue(std::string_view(first, size_t(last - first)));
  return negative ? -value : value;
}

std::optional<uint32_t> TakeUnsignedField(QLineEdit *edit) {
  std::optional<uint32_t> value = ParseDialogUnsigned(edit->text().toStdString());
  if (!value) {
    AfxMessageBox("Enter a positive integer.", MB_OK | MB_ICONEXCLAMATION);
    edit->setFocus();
  }
  return value;
}

std::optional<double> TakeDoubleField(QLineEdit *edit, double low, double high,
                                      const char *rangeText) {
  std::optional<double> value = ParseDialogDouble(edit->text().toStdString());
  if (!value) {
    AfxMessageBox("Enter a number.", MB_OK | MB_ICONEXCLAMATION);
    edit->setFocus();
    return std::nullopt;
  }
  if (!(*value >= low && *value <= high)) {
    AfxMessageBox(rangeText, MB_OK | MB_ICONEXCLAMATION);
    edit->setFocus();
    return std::nullopt;
  }
  return value;
}
