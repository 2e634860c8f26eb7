#pragma once
// The read-only machine registry (HKEY_LOCAL_MACHINE) as a profile file: each section
// is a full key path such as "SOFTWARE\Maker\Product10", its lines the string values.
// The sub-keys of a key are the sections one path component longer, in file order.

#include "ProfileFile.h"

namespace platform {

class MachineRegistry {
public:
    /// $TORMEA_REGISTRY, else /etc/tormea/registry.ini.
    static QString defaultPath();

    explicit MachineRegistry(const QString &path = defaultPath());

    bool keyExists(const QString &key) const;
    /// Names (last path component) of the direct sub-keys, in file order.
    QStringList subKeyNames(const QString &key) const;
    /// A string value; empty when the key or the value is missing.
    QString readValue(const QString &key, const QString &name) const;

private:
    ProfileFile m_file;
};

} // namespace platform
