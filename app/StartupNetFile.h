//===- StartupNetFile.h - Reading the command line's net file ---*- C++ -*-===//
//
// At start-up the program opens the net file named on its command line into
// the document. The file is read by the net file layer into a fresh net,
// which then fills the document's net; a file that cannot be read leaves the
// document empty and is reported with the net file's messages.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

class CKelvanorDoc;

/// Reads the net file \p path into \p doc (an encrypted file asks for its
/// password through the user-interaction port). \throws std::runtime_error
/// with the message to show when the file cannot be read.
void ReadNetFileIntoDocument(CKelvanorDoc &doc, const std::string &path);
