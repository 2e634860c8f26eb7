/*
 * Answers registry-style lookups from the sections of a profile file, which is loaded when the
 * object is constructed. The file holds a flat list of sections, so the key tree is worked out on
 * each call by comparing normalised names by prefix.
 */
#include "MachineRegistry.h"

namespace platform {
namespace {

QString normaliseKey(QString key)
{
    // "/SOFTWARE/Maker/" becomes "SOFTWARE\Maker", so callers may use either slash.
    key.replace(u'/', u'\\');
    while (key.endsWith(u'\\'))
        key.chop(1);
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    return key;
}

} // namespace

QString MachineRegistry::defaultPath()
{
    QString path = qEnvironmentVariable("TORMEA_REGISTRY");
    return path.isEmpty() ? QStringLiteral("/etc/tormea/registry.ini") : path;
}

MachineRegistry::MachineRegistry(const QString &path)
    : m_file(path)
{
}

bool MachineRegistry::keyExists(const QString &key) const
{
    const QString wanted = normaliseKey(key);
    if (m_file.hasSection(wanted))
        return true;
    // A key also exists when it only has sub-keys.
    const QString prefix = wanted + u'\\';
    for (const QString &name : m_file.sectionNames()) {
        if (normaliseKey(name).startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList MachineRegistry::subKeyNames(const QString &key) const
{
    // The closing backslash keeps "A\Bc" from passing as a sub-key of "A\B".
    const QString prefix = normaliseKey(key) + u'\\';
    QStringList names;
    for (const QString &section : m_file.sectionNames()) {
        const QString name = normaliseKey(section);
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString rest = name.mid(prefix.size());
        // For key "A" the section "A\B\C" leaves "B\C" and is skipped, so "B" is listed only when
        // "A\B" has a section itself.
        if (!rest.isEmpty() && !rest.contains(u'\\') && !names.contains(rest, Qt::CaseInsensitive))
            names << rest;
    }
    return names;
}

QString MachineRegistry::readValue(const QString &key, const QString &name) const
{
    return m_file.readString(normaliseKey(key), name);
}

} // namespace platform
