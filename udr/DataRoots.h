#pragma once
// Where the server-side file routines may act: below the data roots configured for the
// server. Plain C++ (the plugin runs inside the Firebird process and links no Qt).
//
// Configuration file: $RDRENDO_UDR_CONFIG when the server process has it, else
// /etc/tormea/rdrendo_udr.conf. Lines "DataRoot=/absolute/folder" (any number);
// blank lines and lines starting with "#" or ";" are ignored. Without a file or without
// roots every path is refused. The file is read on every call, so a change needs no
// server restart.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rdr::udr {

/// The configuration file the routines read.
std::filesystem::path configFile();

/// Canonical data roots listed in the file (roots that do not exist are left out).
std::vector<std::filesystem::path> readDataRoots(const std::filesystem::path &file);

/// The canonical form of an absolute path, resolved component by component as the
/// kernel walks it: every symbolic link that exists is followed (also one reached after
/// a component that does not exist and a ".."), "." and ".." removed. Nothing for a
/// relative or empty path, a link loop, or a path that continues below a file.
std::optional<std::filesystem::path> canonicalPath(const std::string &path);

/// The canonical form of path when it lies strictly below one of the roots (or equals
/// one, when allowRoot); nothing otherwise, including ".." escapes and symbolic links
/// that lead out.
std::optional<std::filesystem::path> resolveBelowRoots(const std::string &path,
                                                       const std::vector<std::filesystem::path> &roots,
                                                       bool allowRoot = false);

} // namespace rdr::udr
