//===- WebLinkTexts.h - What the WebLink windows decide and say -*- C++ -*-===//
//
// The rules and texts of the WebLink windows as plain functions: the host
// text of the error boxes, the neuron list's rows and progress, the
// refusals of "Invoke" and "Reassign To Net" and their result boxes, the
// hosts the user may delete, the size check of the server port and the
// rows of the device capabilities dialog.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/PubNeuronInfo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class CHostAddress;
class CHostList;

/// The host part of a WebLink error box: "Name = ...\r\nIP Address = ...\r\nPort = ...".
std::string WebLinkHostText(const CHostAddress &host);

/// The box for WebLink notice \p code about \p host: nullopt for 1
/// (received), 2 (listing done) and 7 (closed by this instance); a lost
/// connection is headed \p lostHead.
std::optional<std::string> CommunicationErrorText(int code, const CHostAddress &host,
                                                  const char *lostHead);
/// The External Neurons Manager's box for notice \p code about \p host
/// during a listing: nullopt for 1 (received) and 2 (listing done).
std::optional<std::string> ListingErrorText(int code, const CHostAddress &host);
/// Caption of those boxes.
inline constexpr const char *kListingErrorCaption = "WebLink Error";

/// The progress of a listing: \p received x 100 / \p expected, 100 for an
/// expected count of 0.
int ListingProgress(uint32_t received, uint32_t expected);
/// The "Type" column of a record: "INPUT", "HIDDEN", "OUTPUT", "UNKNOWN".
std::string NeuronTypeText(uint8_t type);

/// Closing the manager asks whether to drop the rows above this many.
inline constexpr int kRowsKeptWithoutQuestion = 1000;
inline constexpr const char *kDropRowsQuestion =
    "There is information about more than 1000 Neurons stored in this dialog.\r\n"
    "If the data isn't needed anymore it will save a significant amount of memory\r\n"
    "to delete the information.\r\nShall the data be deleted?\r\n\r\n"
    "Note: This will not affect already invoked neurons.";

/// Why "Invoke" (\p invoke) or "Reassign To Net" refuses: thinking,
/// teaching, a script run or no selected row; nullopt when it may go on.
std::optional<std::string> ListOperationRefusal(bool invoke, bool thinking, bool teaching,
                                                bool scriptRuns, bool rowSelected);
/// The box after "Invoke" or "Reassign To Net" that handled \p count of
/// \p wanted records; the bool tells whether it reports an error.
std::pair<std::string, bool> ListOperationResult(bool invoke, int count, int wanted);

/// Whether the host at \p index of \p hosts may be deleted: not the first
/// entry when it is named exactly "LOCALHOST".
bool IsHostDeletable(const CHostList &hosts, int index);

/// The server settings' port: 1..65535.
bool IsValidServerPort(int64_t port);

/// The device capabilities dialog's rows: text and capability bit, in
/// the dialog's order.
struct SCapabilityRow {
  const char *text;
  int bit;
};
extern const std::array<SCapabilityRow, 9> kCapabilityRows;
