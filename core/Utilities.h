//===- Utilities.h - Small helpers every subsystem uses ------------*- C++ -*-===//
//
// Free functions and two pieces of process-wide state shared by the whole
// program: random numbers (a uniform integer over a Mersenne Twister, a normal
// deviate over the combined generator of UniformRandom), the CSV separator
// settings, number text in both directions (independent of the C locale), path
// and file-name splitting at '/', string-list helpers for combo boxes, and
// small helpers over object lists and archives.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class CArchive;
struct CRect;

//===----------------------------------------------------------------------===//
// Random numbers
//===----------------------------------------------------------------------===//

/// The process-wide 32-bit Mersenne Twister (MT19937 with its standard
/// parameters and seeding routine), shared by the think, teach, script and GUI
/// threads. Every engine call takes a mutex, so it is safe from any thread; it
/// is meant for draws per neuron or per command, not per link. It satisfies
/// the standard uniform random bit generator requirements, so standard
/// distributions can draw from it directly.
///
/// The engine is constant-initialised (its state is built on first use), so
/// it holds the default seed 5489 even for code that runs during static
/// initialisation.
class CRandomEngine {
public:
  using result_type = std::mt19937::result_type;

  /// An engine with the standard default seed 5489.
  constexpr CRandomEngine() = default;
  CRandomEngine(const CRandomEngine &) = delete;
  CRandomEngine &operator=(const CRandomEngine &) = delete;

  static constexpr result_type min() { return std::mt19937::min(); }
  static constexpr result_type max() { return std::mt19937::max(); }

  /// Returns the engine's next 32-bit value.
  result_type operator()();

  /// Reseeds the engine by the standard MT19937 seeding routine.
  void seed(result_type value = std::mt19937::default_seed);

  /// Runs \p distribution on the engine under one lock, so that a draw that
  /// needs several engine values takes consecutive ones. Returns its value.
  template <class Distribution>
  typename Distribution::result_type Draw(Distribution &distribution) {
    std::lock_guard<std::mutex> guard(m_lock);
    return distribution(Engine());
  }

private:
  /// The engine, built with the default seed on first use. Call under m_lock.
  std::mt19937 &Engine() {
    if (!m_engine)
      m_engine.emplace();
    return *m_engine;
  }

  std::mutex m_lock;
  std::optional<std::mt19937> m_engine;
};

/// The process-wide engine; holds the default seed 5489 until start-up
/// reseeds it.
extern constinit CRandomEngine g_randomEngine;

/// Returns an integer in 0 .. \p max inclusive, every value equally likely,
/// drawn from g_randomEngine. Throws CInvalidArgException when \p max < 0.
int64_t UniformRandomInt(int64_t max);

/// Returns a normally distributed double with standard deviation \p sigma
/// and mean \p mean, by the polar method over the combined generator of
/// UniformRandom: each attempt takes two consecutive values u1, u2 (exactly
/// as two UniformRandom calls would), a = 2 u1 - 1, b = 2 u2 - 1,
/// S = a^2 + b^2; attempts repeat while S > 1; the result is
/// mean + sigma * a * sqrt(-2 ln(S) / S). With sigma 0 the result is the mean.
double GaussRandom(double sigma, double mean);

//===----------------------------------------------------------------------===//
// Paths (split at '/')
//===----------------------------------------------------------------------===//

/// Returns the text before the last '/' of \p path; empty when the path has no
/// '/' or its last '/' is the first character.
std::string GetPathFolder(const std::string &path);

/// Returns the text after the last '/' of \p path (empty when the '/' is the
/// last character); the whole path when it has no '/' or its last '/' is the
/// first character. With \p withoutExtension the result is cut before its last
/// '.' unless that '.' is its first character.
std::string GetPathFileName(const std::string &path, bool withoutExtension);

/// Returns the text after the last '.' of \p fileName (the whole text is
/// searched, folders are not considered); empty when there is no '.'.
std::string GetFileExtension(const std::string &fileName);

//===----------------------------------------------------------------------===//
// CSV separators (process-wide settings, guarded by a mutex)
//===----------------------------------------------------------------------===//

/// Returns the CSV decimal separator setting. When it is empty, it is first
/// filled from the user's default locale (LC_ALL / LC_NUMERIC / LANG): its
/// decimal separator when that is exactly one character, else "."; the value
/// found stays as the setting.
std::string GetCsvDecimalSeparator();

/// Returns the CSV list separator setting. When it is empty, it is first
/// filled with ";" (locales on this system define no list separator) and
/// stays as the setting.
std::string GetCsvListSeparator();

/// Stores both separators and returns true when all of these hold: the texts
/// differ, each is exactly one character, the list separator is not a blank,
/// and the decimal separator is "," or ".". Otherwise changes nothing and
/// returns false.
bool SetCsvSeparators(const std::string &listSeparator,
                      const std::string &decimalSeparator);

/// Empties both separator settings, as they are when the program loads; the
/// next getter fills them again.
void ResetCsvSeparators();

/// Returns the decimal separator of the locale \p localeName ("" names the
/// user's default locale from the environment) when it is exactly one
/// character; "." when it is longer or the locale is not available.
std::string GetLocaleDecimalSeparator(const char *localeName = "");

//===----------------------------------------------------------------------===//
// Number text (independent of the C locale)
//===----------------------------------------------------------------------===//

/// Reads a number from \p text with \p decimalSeparator as its decimal point:
/// every occurrence of that character is taken as '.', leading white space is
/// skipped, and conversion ends at the first character that cannot continue
/// the number (as the C library's strtod does in the "C" locale: sign, decimal
/// or hexadecimal form, exponent, inf and nan; values beyond the double range
/// give infinity or zero). \p value is 0.0 when no number begins the text.
/// Always returns true.
bool ParseNumber(const std::string &text, double &value, char decimalSeparator);

/// Formats \p value as "%.15g" does and replaces its '.' by
/// \p decimalSeparator.
std::string FormatDouble(double value, char decimalSeparator);

/// Formats \p value as "%.<digits>g" does ('.' as decimal point); digits 3
/// gives the text of "%.3g".
std::string FormatDoubleDigits(double value, uint8_t digits);

/// Returns the decimal digits of \p value ("0" for zero).
std::string UIntToString(uint32_t value);

/// Returns the decimal digits of \p value, with a leading '-' when negative.
std::string Int64ToString(int64_t value);

/// Removes every tab character from \p text, then its leading and trailing
/// blanks (the space character only).
void TrimBlanks(std::string &text);

/// The UTF-8 byte-order mark, which some editors write at the start of a
/// text file; readers of text files skip it.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

//===----------------------------------------------------------------------===//
// String lists for combo boxes
//===----------------------------------------------------------------------===//

/// Sizes \p destination to \p source and copies every entry; an entry that
/// equals k > 0 earlier source entries (byte for byte) gets " (k+1)"
/// appended, so three equal entries "L" become "L", "L (2)", "L (3)". Only the
/// source entries are compared. Returns the number of entries numbered.
size_t NumberDuplicateStrings(const std::vector<std::string> &source,
                              std::vector<std::string> &destination);

/// Fills a tool-bar combo box with \p strings, duplicates numbered as
/// NumberDuplicateStrings numbers them: removes all items of \p box, then adds
/// the numbered strings in order. \p box needs RemoveAllItems() and
/// AddItem(const std::string &). Returns the number of entries numbered.
template <class ComboBox>
size_t FillToolbarComboBox(const std::vector<std::string> &strings,
                           ComboBox &box) {
  std::vector<std::string> numbered;
  size_t count = NumberDuplicateStrings(strings, numbered);
  box.RemoveAllItems();
  for (const std::string &item : numbered)
    box.AddItem(item);
  return count;
}

//===----------------------------------------------------------------------===//
// Object lists and archives
//===----------------------------------------------------------------------===//

/// Deletes every non-null object of \p list (through its virtual destructor),
/// then empties the list. \p List is a container of owning raw pointers.
template <class List> void DeleteListObjects(List &list) {
  for (auto *object : list)
    delete object;
  list.clear();
}

/// Deletes every non-null element of \p array, then sets its size to 0.
template <class Array> void DeleteArrayObjects(Array &array) {
  for (auto *object : array)
    delete object;
  array.clear();
}

/// Appends \p object at the tail of \p list and returns true, unless the same
/// object (by identity) is already in it; then returns false.
template <class List, class Object>
bool AddTailUnique(List &list, Object *object) {
  if (std::find(list.begin(), list.end(), object) != list.end())
    return false;
  list.push_back(object);
  return true;
}

/// Returns the position of the first element of \p list whose GetID() equals
/// \p id, or list.end() when there is none. Null elements are skipped.
template <class List> auto FindNodeByID(List &list, int32_t id) {
  return std::find_if(list.begin(), list.end(), [id](const auto *element) {
    return element != nullptr && element->GetID() == id;
  });
}

/// Writes or reads a rectangle as four signed 32-bit integers in the order
/// left, top, right, bottom: read into \p rect when \p ar is loading, written
/// otherwise (the settings file keeps window rectangles this way). A truncated
/// archive throws CArchiveException and leaves \p rect unchanged.
void SerializeRect(CArchive &ar, CRect &rect);
