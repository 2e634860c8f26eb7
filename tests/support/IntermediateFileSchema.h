#pragma once
// Checks an intermediate file the way its receivers can: the XML declaration the target
// product reads, then the XML Schema docs/intermediate-file-RC25.xsd, with libxml2.
// Every test that lets the program write an intermediate file checks it here.

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

/// The document (the bytes of a file as written, CP932) is a valid intermediate file;
/// the failure names the first schema errors with their lines.
::testing::AssertionResult IsValidIntermediateDocument(const QByteArray &bytes);
/// The same for the file at path.
::testing::AssertionResult IsValidIntermediateFile(const QString &path);
