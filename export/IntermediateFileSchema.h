#pragma once
// The check of an intermediate file against the XML Schema of the file format
// (docs/intermediate-file-RC25.xsd, installed as /usr/share/rdrendo/intermediate-file-RC25.xsd).
//
// The file is CP932 and declares encoding="Shift_JIS", which libxml2 reads as plain
// Shift JIS without the characters CP932 adds (①, ㈱): the file is handed to the
// validator converted to UTF-8, piece by piece, so that a large file is never held whole.

#include <QString>
#include <QStringList>

/// The XML declaration every intermediate file begins with.
inline constexpr char kIntermediateDeclaration[] = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";

/// The schema's file name in the program's data folder (platform/ProgramLayout.h).
inline constexpr char kIntermediateSchemaFile[] = "intermediate-file-RC25.xsd";

struct TSchemaCheck {
    bool checked = false; ///< false: the check could not run (problems say why)
    bool valid = false;
    /// What is wrong, "N 行目: text" (the first 20); or why the check could not run.
    QStringList problems;
};

/// Checks the intermediate file at path against the schema at schemaPath.
TSchemaCheck CheckIntermediateFile(const QString &path, const QString &schemaPath);
