/*
 * Holds the two version histories as fixed lists and tells from them whether a database is behind.
 * DbUpdateNeeded parses the database's version text and compares it with the last entry of its
 * kind's list, so each list has to stay in ascending order. The lists are built on first use and
 * live until the process ends, so references to them stay valid.
 */
#include "datastore/DbVersionCatalogue.h"

#include <QStringList>

namespace {

std::vector<TDbVersionStep> steps(std::initializer_list<TDbVersion> versions, std::initializer_list<TDbVersion> withoutBackup)
{
    std::vector<TDbVersionStep> out;
    for (const TDbVersion &v : versions) {
        bool backup = true;
        // A step wants a backup unless it is listed in withoutBackup: system 0.3.1 gets true,
        // 0.3.2 false.
        for (const TDbVersion &w : withoutBackup)
            backup = backup && !(w == v);
        out.push_back({v, backup});
    }
    return out;
}

} // namespace

const std::vector<TDbVersionStep> &DbVersionSteps(TDbKind kind)
{
    static const std::vector<TDbVersionStep> system =
        steps({{0, 3, 1}, {0, 3, 2}, {0, 3, 3}, {1, 0, 1}, {3, 0, 0}, {3, 0, 5}, {3, 0, 7}, {4, 0, 0}, {4, 0, 2},
               {5, 0, 0}, {7, 0, 0}, {7, 0, 4}, {8, 0, 0}, {8, 0, 2}, {9, 0, 4}},
              {{0, 3, 2}, {0, 3, 3}, {1, 0, 1}, {3, 0, 0}, {3, 0, 5}, {3, 0, 7}, {7, 0, 0}, {7, 0, 4}});
    static const std::vector<TDbVersionStep> company =
        steps({{0, 1, 1}, {0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 1, 5}, {0, 2, 0}, {0, 2, 1}, {0, 2, 2}, {0, 3, 0},
               {0, 3, 1}, {0, 3, 2}, {0, 3, 3}, {0, 3, 4}, {0, 4, 0}, {0, 4, 1}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2},
               {1, 0, 3}, {1, 0, 5}, {2, 0, 0}, {2, 0, 4}, {3, 0, 0}, {3, 0, 1}, {3, 0, 3}, {3, 0, 4}, {3, 0, 6},
               {3, 0, 7}, {4, 0, 0}, {4, 0, 2}, {5, 0, 0}, {5, 0, 2}, {5, 0, 5}, {6, 0, 0}, {6, 1, 0}, {6, 1, 3},
               {7, 0, 0}, {7, 0, 2}, {7, 0, 3}, {7, 0, 4}, {8, 0, 0}, {8, 0, 2}, {8, 0, 3}, {9, 0, 0}, {9, 0, 1},
               {9, 0, 2}, {9, 0, 3}, {9, 0, 4}, {9, 0, 5}, {10, 0, 0}},
              {{0, 2, 0}, {0, 3, 0}, {0, 3, 2}, {0, 4, 0}});
    return kind == DbKindSystem ? system : company;
}

TDbVersion ParseDbVersion(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3)
        return {};
    return {parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
}

bool DbUpdateNeeded(TDbKind kind, const QString &versionText)
{
    const std::vector<TDbVersionStep> &list = DbVersionSteps(kind);
    // Parts compare as numbers, so company 9.0.5 is older than 10.0.0; empty text parses to 0.0.0
    // and needs the update.
    return !list.empty() && ParseDbVersion(versionText) < list.back().Version;
}
