//===- StartupNetFile.cpp - Reading the command line's net file -----------===//

#include "app/StartupNetFile.h"

#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "document/NetFile.h"
#include "platform/UiService.h"

#include <stdexcept>

// Loads a net file into a temporary net and copies it into the document only when reading
// succeeded. Every other result becomes an exception carrying the text to show, thrown before the
// document's net is touched.
void ReadNetFileIntoDocument(CKelvanorDoc &doc, const std::string &path) {
  SNetFilePasswordSource source;
  // The reader gets a callback instead of a password, so the prompt appears only if the reader
  // calls it.
  source.ask = [] { return GetUiService().InputPassword(EPasswordPurpose::openFile); };
  SNetFileContents contents;
  switch (ReadNetFile(path, source, contents)) {
  case ENetFileResult::ok:
    break;
  case ENetFileResult::wrongPassword:
    throw std::runtime_error("Incorrect password for this file!");
  case ENetFileResult::damaged:
    throw std::runtime_error("Error reading from File!\n\nPossibly the file has been created by a "
                             "newer version of Kelvanor.");
  // The version is read from contents even though loading failed, so ReadNetFile must fill it in
  // before returning this result.
  case ENetFileResult::newerVersion:
    throw std::runtime_error("This file has been created with a newer version of Kelvanor!\n"
                             "The version identifier for this file is: " +
                             std::to_string(contents.version));
  default:
    throw std::runtime_error("Unable to open net " + path +
                             " : File access error or file not present!");
  }
  doc.Net().CopyFrom(*contents.net, true);
}
