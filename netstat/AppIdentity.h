// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace ft {

// Who an application is, as the ledger files it and the windows show it.
// key is stable across runs and machines (the application id where there is
// one); name and icon are what to show.
struct AppIdentity
{
    QString key;
    QString name;
    QString icon; // an icon name of the theme or a file path; empty for none

    friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};

// The application id of a desktop session's unit name, or an empty text for
// a unit that is no application. Sessions start each application in a unit
// named app[-<launcher>]-<id>-<random>.scope or app[-<launcher>]-<id>[@<n>].service,
// with any dash inside the id escaped as \x2d; D-Bus activated ones in
// dbus-:<bus id>-<id>@<n>.service.
QString applicationIdOfUnit(const QString& unit);

// The name and icon of an installed desktop entry.
struct DesktopEntry
{
    QString name;
    QString icon;
};

// Finds <application id>.desktop in the folders given (the first that has it
// wins) and reads its name, in the language given where the entry has one.
class DesktopEntries
{
public:
    // The user's and the system's application folders, from the XDG data
    // folders, Flatpak's exports included.
    static QStringList standardFolders();

    explicit DesktopEntries(QStringList folders, QString language = QString());
    // False when none of the folders has the entry.
    bool find(const QString& applicationId, DesktopEntry& entry) const;

private:
    QStringList m_folders;
    QString m_language; // e.g. "nl_NL"
};

// The identity of a cgroup by its path below the cgroup2 root: the first
// application unit from the leaf upwards, named by its desktop entry where
// one is installed; otherwise a readable name of what the cgroup is (a
// session, system services, a container, a unit).
AppIdentity identityOfCgroupPath(const QString& path, const DesktopEntries& entries);

// Where the cgroup2 hierarchy is mounted, from a mount table in the form of
// /proc/self/mounts: alone at /sys/fs/cgroup, or beside the older
// hierarchies (often at /sys/fs/cgroup/unified). Empty when there is none.
QString cgroup2MountPoint(const QString& mountTable = QStringLiteral("/proc/self/mounts"));

// Names the cgroups the application source reports. A cgroup's id is the
// inode number of its folder; the folders are walked again only when an id
// is not known yet, and an identity once found is kept, also after its
// cgroup is gone (a closed application's last connections are announced
// after the fact).
class CgroupNames
{
public:
    CgroupNames(QString root, DesktopEntries entries);

    // The identity of each id; walks the hierarchy at most once per call.
    QHash<std::uint64_t, AppIdentity> identify(const QList<std::uint64_t>& ids);
    // The path below the root of a cgroup seen in the last walk, or empty.
    QString pathOf(std::uint64_t id) const { return m_paths.value(id); }

private:
    void walk();

    QString m_root;
    DesktopEntries m_entries;
    QHash<std::uint64_t, QString> m_paths;
    QHash<std::uint64_t, AppIdentity> m_known;
};

} // namespace ft
