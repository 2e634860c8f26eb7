#pragma once

#include <QStringList>

namespace cli {

/// Creates a complete sample installation in the places the environment names
/// ($TORMEA_COMMON_APPDATA, $TORMEA_REGISTRY): the machine registry file, the folder
/// layout and local settings as the start-up makes them, the system database with its
/// operators (password from $RDRENDO_PASSWORD) and catalogue, and four company data
/// sets. "--assets N" gives slot 1 a generated register of N assets. Refuses to write
/// into an existing installation. 0 created, 1 refused, 2 failed.
int RunSample(const QStringList &arguments);

} // namespace cli
