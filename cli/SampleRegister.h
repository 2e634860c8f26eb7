#pragma once
// Fixed-asset registers for sample and benchmark company data sets: the asset
// accounts, a small hand-made register that walks every branch of the depreciation
// schedules, and a generated register of any size. Links the Firebird layer only, so
// a benchmark can fill its own database with the same rows.

#include "firebird/Connection.h"

#include <QDate>
#include <QString>

namespace sample {

/// Fiscal year of the data set the register belongs to.
struct FiscalYear
{
    QDate start; ///< KISHU
    QDate end;   ///< KIMATU
};

/// The account codes of the asset accounts written by WriteAssetAccounts.
namespace account {
inline constexpr const char *Buildings = "1211";
inline constexpr const char *BuildingFixtures = "1212";
inline constexpr const char *Structures = "1213";
inline constexpr const char *Machinery = "1214"; ///< name of exactly 16 bytes
inline constexpr const char *Vehicles = "1215";
inline constexpr const char *Fixtures = "1216"; ///< name whose 16th byte starts a double-byte character
inline constexpr const char *Software = "1221";
inline constexpr const char *Trademark = "1222";
inline constexpr const char *LeaseAssets = "1217";
inline constexpr const char *LumpSumAssets = "1231";
} // namespace account

/// Writes the asset accounts (KAMOKUMST) and their empty sub-accounts (HOJOMST).
void WriteAssetAccounts(rdr::fb::Attachment &attachment);

/// Writes the hand-made register of a corporation: all six method codes, assets
/// acquired before and after 1 April 2007 and 1 April 2012, the 250%/200% flags and a
/// move to 200% with an adjusted cost, an asset in the revised branch, names whose 16th
/// byte splits a double-byte character, assets acquired on the first and the last day
/// of the fiscal year, a small-amount asset of an earlier year (not exported) and a
/// lease with a residual value guarantee. Some assets belong to branch "001".
/// Returns the number of assets written.
int WriteRichRegister(rdr::fb::Attachment &attachment, const FiscalYear &year);

/// Writes a short register for a data set of another kind (individual, medical
/// corporation, old data): a few straight-line and declining-balance assets and one
/// small-amount asset. withDecliningColumns: the register has TEIRITU250, TEIRITU200
/// and SYUTOKUKAGAKUCHOSEI (older data sets lack them). Returns the number written.
int WriteShortRegister(rdr::fb::Attachment &attachment, const FiscalYear &year, bool withDecliningColumns);

/// Writes a generated register of n assets (REC 1 … n): the six methods in turn,
/// acquisition dates spread from 1990 to the fiscal year (small-amount assets inside
/// the year), flags and amounts consistent with the dates. Deterministic in n. Writes
/// through one prepared statement, committing every 10000 rows.
void WriteGeneratedRegister(rdr::fb::Attachment &attachment, const FiscalYear &year, qint64 n);

} // namespace sample
