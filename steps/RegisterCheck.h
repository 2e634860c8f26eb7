#pragma once
// The fixed-asset register read as the schedules read it, for what would stop the export
// or what the export leaves out: every such asset with its reason, not only the first
// one the export would stop at, so that an office mends the register in one go.

#include <QString>

#include <vector>

namespace rdr::fb {
class Transaction;
}

namespace steps {

struct TRegisterProblem {
    QString Code;   ///< KANRI, the asset's management code
    QString Name;   ///< MEISYOU
    int Method = 0; ///< GSHOUHOU
    QString Reason;
    bool Stops = false; ///< the export stops at this asset; otherwise it is left out or incomplete
};

/// The register's problems in the schedules' order (management code, then record).
std::vector<TRegisterProblem> CheckRegister(rdr::fb::Transaction &transaction);

/// How many of problems stop the export.
int StoppingProblems(const std::vector<TRegisterProblem> &problems);

} // namespace steps
