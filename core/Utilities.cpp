//===- Utilities.cpp - Small helpers every subsystem uses ------------------===//

#include "core/Utilities.h"

#include "core/UniformRandom.h"
#include "platform/Archive.h"
#include "platform/DrawContext.h"
#include "platform/Exceptions.h"

#include <charconv>
#include <cmath>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <string_view>
#include <system_error>

//===----------------------------------------------------------------------===//
// Random numbers
//===----------------------------------------------------------------------===//

constinit CRandomEngine g_randomEngine;

CRandomEngine::result_type CRandomEngine::operator()() {
  std::lock_guard<std::mutex> guard(m_lock);
  // The guard also covers the first-use build inside Engine(), so two threads cannot both
  // construct the state.
  return Engine()();
}

void CRandomEngine::seed(result_type value) {
  std::lock_guard<std::mutex> guard(m_lock);
  Engine().seed(value);
}

int64_t UniformRandomInt(int64_t max) {
  // std::uniform_int_distribution requires its lower bound not to exceed its upper one, so a
  // negative max must be stopped before the distribution is built.
  if (max < 0)
    throw CInvalidArgException("UniformRandomInt: negative upper bound " +
                               Int64ToString(max));
  std::uniform_int_distribution<int64_t> distribution(0, max);
  // Draw passes the bare engine to the distribution; going through operator() while the lock is
  // held would lock the same non-recursive mutex twice.
  return g_randomEngine.Draw(distribution);
}

double GaussRandom(double sigma, double mean) {
  double a = 0.0;
  double s = 0.0;
  // Picks points in the square -1 .. 1 until one falls inside the unit circle, which about 79% of
  // attempts do. Taking u1 and u2 as a pair keeps another thread's draw from splitting an attempt.
  // For u1 = u2 = 0.75, a = b = 0.5 and s = 0.5, so the result is about mean + 0.833 * sigma.
  do {
    double u1 = 0.0, u2 = 0.0;
    UniformRandomPair(u1, u2);
    a = 2.0 * u1 - 1.0;
    double b = 2.0 * u2 - 1.0;
    s = a * a + b * b;
    // S == 0 needs u1 == u2 == 0.5, which no value of the generator is; the
    // test only keeps the logarithm finite.
  } while (s > 1.0 || s == 0.0);
  return mean + sigma * a * std::sqrt(-2.0 * std::log(s) / s);
}

//===----------------------------------------------------------------------===//
// Paths
//===----------------------------------------------------------------------===//

std::string GetPathFolder(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0)
    return {};
  return path.substr(0, slash);
}

std::string GetPathFileName(const std::string &path, bool withoutExtension) {
  size_t slash = path.rfind('/');
  // The extension is later searched in this name alone, so a dot in a folder does not count:
  // "a.b/c" yields "c", and "x/a.tar.gz" is cut to "a.tar".
  std::string name =
      (slash == std::string::npos || slash == 0) ? path : path.substr(slash + 1);
  if (!withoutExtension)
    return name;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0)
    name.resize(dot);
  return name;
}

std::string GetFileExtension(const std::string &fileName) {
  size_t dot = fileName.rfind('.');
  if (dot == std::string::npos)
    return {};
  return fileName.substr(dot + 1);
}

//===----------------------------------------------------------------------===//
// CSV separators
//===----------------------------------------------------------------------===//

namespace {

std::mutex g_separatorLock;
std::string g_csvListSeparator;    // guarded by g_separatorLock
std::string g_csvDecimalSeparator; // guarded by g_separatorLock

} // namespace

std::string GetLocaleDecimalSeparator(const char *localeName) {
  // A separate locale object is queried, so the process's global locale stays untouched; it has to
  // be released with freelocale.
  locale_t locale = newlocale(LC_NUMERIC_MASK, localeName ? localeName : "",
                              static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr))
    return ".";
  // The text is copied into a std::string before freelocale, because the returned pointer may not
  // outlive the locale.
  std::string separator = nl_langinfo_l(RADIXCHAR, locale);
  freelocale(locale);
  // size() counts bytes, so a separator encoded in several UTF-8 bytes also falls back to ".", as
  // does an empty one.
  return separator.size() == 1 ? separator : ".";
}

std::string GetCsvDecimalSeparator() {
  std::lock_guard<std::mutex> guard(g_separatorLock);
  // Empty marks the setting as unfilled. The fallback is never empty, so the locale is consulted
  // once until ResetCsvSeparators clears the text.
  if (g_csvDecimalSeparator.empty())
    g_csvDecimalSeparator = GetLocaleDecimalSeparator("");
  return g_csvDecimalSeparator;
}

std::string GetCsvListSeparator() {
  std::lock_guard<std::mutex> guard(g_separatorLock);
  if (g_csvListSeparator.empty())
    g_csvListSeparator = ";";
  return g_csvListSeparator;
}

bool SetCsvSeparators(const std::string &listSeparator,
                      const std::string &decimalSeparator) {
  // All checks run before the lock and before either assignment, so a rejected pair leaves both
  // settings as they were. The list separator "," is accepted only together with the decimal
  // separator ".".
  if (listSeparator == decimalSeparator)
    return false;
  if (listSeparator.size() != 1 || decimalSeparator.size() != 1)
    return false;
  if (listSeparator == " ")
    return false;
  if (decimalSeparator != "," && decimalSeparator != ".")
    return false;
  std::lock_guard<std::mutex> guard(g_separatorLock);
  g_csvListSeparator = listSeparator;
  g_csvDecimalSeparator = decimalSeparator;
  return true;
}

void ResetCsvSeparators() {
  std::lock_guard<std::mutex> guard(g_separatorLock);
  g_csvListSeparator.clear();
  g_csvDecimalSeparator.clear();
}

//===----------------------------------------------------------------------===//
// Number text
//===----------------------------------------------------------------------===//

namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The value of a number text beyond the double range that even a long double
// cannot hold: zero when the text's exponent is negative or it has no
// integer digits other than zeros (a tiny number), else infinity.
double OutOfRangeValue(std::string_view number) {
  // Reached only when long double fails too, so the text itself decides: "1e-5000" has '-' after
  // its exponent letter and gives 0, while "1e5000" gives infinity.
  size_t exponent = number.find_first_of("eEpP");
  if (exponent != std::string_view::npos && exponent + 1 < number.size() &&
      number[exponent + 1] == '-')
    return 0.0;
  std::string_view mantissa = number.substr(0, exponent);
  std::string_view integerPart = mantissa.substr(0, mantissa.find('.'));
  bool tiny = integerPart.find_first_not_of('0') == std::string_view::npos;
  if (tiny && exponent == std::string_view::npos)
    return 0.0;
  return std::numeric_limits<double>::infinity();
}

// Converts an unsigned number text in the given format; false when no number
// begins it. A value beyond the double range is rounded through long double.
bool FromChars(std::string_view text, std::chars_format format, double &out) {
  const char *first = text.data();
  const char *last = first + text.size();
  // std::from_chars ignores the locale, skips no white space and accepts no leading '+', so
  // ParseNumber strips these first. When the value is out of range, out stays unwritten and end
  // still marks where the number stops.
  auto [end, error] = std::from_chars(first, last, out, format);
  if (error == std::errc())
    return true;
  if (error != std::errc::result_out_of_range)
    return false;
  long double wide = 0.0L;
  auto [wideEnd, wideError] = std::from_chars(first, last, wide, format);
  if (wideError == std::errc()) {
    // Where long double has the wider range, 1e-400 fits it and this cast rounds it to 0.
    out = static_cast<double>(wide);
    return true;
  }
  // Only the matched characters are passed on, so text after the number cannot affect the choice
  // between zero and infinity.
  out = OutOfRangeValue(std::string_view(first, size_t(end - first)));
  return true;
}

// Reads the magnitude after an optional sign, as strtod would: a hexadecimal
// form after "0x", else decimal, inf or nan. False when no number begins it.
bool ParseMagnitude(std::string_view text, double &out) {
  // ParseNumber has already consumed one sign. Without this test std::from_chars would accept a
  // further '-', and "+-5" would read as -5 instead of as no number.
  if (text.empty() || text[0] == '+' || text[0] == '-')
    return false;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // The hex format of std::from_chars does not recognise a "0x" prefix, so it is cut off here;
    // "0x1F" is read as "1F" and gives 31.
    if (FromChars(text.substr(2), std::chars_format::hex, out))
      return true;
    out = 0.0; // only the leading "0" is a number
    return true;
  }
  return FromChars(text, std::chars_format::general, out);
}

} // namespace

bool ParseNumber(const std::string &text, double &value, char decimalSeparator) {
  std::string copy = text;
  // Existing '.' characters remain decimal points too: with ',' as separator, "1.234,5" becomes
  // "1.234.5" and reads as 1.234, stopping at the second point.
  if (decimalSeparator != '.')
    std::replace(copy.begin(), copy.end(), decimalSeparator, '.');
  std::string_view rest(copy);
  while (!rest.empty() && IsCSpace(rest.front()))
    rest.remove_prefix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  double magnitude = 0.0;
  if (!ParseMagnitude(rest, magnitude)) {
    value = 0.0;
    return true;
  }
  // Negating the finished magnitude keeps the sign of zero and infinity, so "-0" gives -0.0.
  value = negative ? -magnitude : magnitude;
  return true;
}

namespace {

std::string FormatGeneral(double value, int precision) {
  // The largest precision passed in is 255, from a uint8_t; the longest text is then 262
  // characters, so the buffer suffices.
  char buffer[512];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value,
                                    std::chars_format::general, precision);
  if (error != std::errc())
    return {};
  return std::string(buffer, end);
}

} // namespace

std::string FormatDouble(double value, char decimalSeparator) {
  // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 prints as "0.3"; reading the text back
  // need not restore the exact value.
  std::string text = FormatGeneral(value, 15);
  if (decimalSeparator != '.')
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
  return text;
}

std::string FormatDoubleDigits(double value, uint8_t digits) {
  return FormatGeneral(value, digits);
}

std::string UIntToString(uint32_t value) {
  // The longest value, 4294967295, takes 10 characters, so the conversion cannot fail and error
  // can be ignored.
  char buffer[16];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)error;
  return std::string(buffer, end);
}

std::string Int64ToString(int64_t value) {
  // The longest text, that of the smallest int64_t, takes 20 characters including the sign.
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)error;
  return std::string(buffer, end);
}

void TrimBlanks(std::string &text) {
  // Tabs go first, inner ones included, so that blanks behind a leading tab become leading blanks
  // and are trimmed as well; "\t a\tb" ends as "ab".
  text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
}

//===----------------------------------------------------------------------===//
// String lists
//===----------------------------------------------------------------------===//

size_t NumberDuplicateStrings(const std::vector<std::string> &source,
                              std::vector<std::string> &destination) {
  // Numbering in place would change entries that later counts compare against: for three "L" the
  // second becomes "L (2)", so the third would find one earlier "L" and also become "L (2)". The
  // copy is a distinct object, so the recursion ends after one level.
  if (&source == &destination) {
    std::vector<std::string> copy = source;
    return NumberDuplicateStrings(copy, destination);
  }
  destination.resize(source.size());
  size_t numbered = 0;
  for (size_t n = 0; n < source.size(); ++n) {
    size_t earlier = size_t(
        std::count(source.begin(), source.begin() + std::ptrdiff_t(n), source[n]));
    if (earlier == 0) {
      destination[n] = source[n];
      continue;
    }
    destination[n] = source[n] + " (" + std::to_string(earlier + 1) + ")";
    ++numbered;
  }
  return numbered;
}

//===----------------------------------------------------------------------===//
// Archives
//===----------------------------------------------------------------------===//

void SerializeRect(CArchive &ar, CRect &rect) {
  if (ar.IsStoring()) {
    // The casts fix each field at 32 bits in the archive; the order must match the reads below.
    ar << int32_t(rect.left) << int32_t(rect.top) << int32_t(rect.right)
       << int32_t(rect.bottom);
    return;
  }
  // Reading into locals first means that an exception partway through leaves rect without a mix of
  // old and new edges.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  ar >> left >> top >> right >> bottom;
  rect = CRect(left, top, right, bottom);
}
