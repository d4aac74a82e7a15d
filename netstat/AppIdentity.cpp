// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTextStream>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace ft {

namespace {

// systemd escapes every byte outside [A-Za-z0-9:_.] as \xNN.
QString unescapeUnitText(const QString& text)
{
    // Works on UTF-8 bytes, not characters, because one character may be escaped as several bytes:
    // \xc3\xa9 has to become two bytes before decoding can turn them into a single é.
    QByteArray out;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        // The bound i + 3 makes sure both hex digits exist. For \x2d the digits give 45, a dash; i
        // moves on by 3 here and by 1 in the loop, so all four bytes are consumed.
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int byte = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(static_cast<char>(byte));
                i += 3;
                continue;
            }
        }
        // Anything that is not a complete, valid escape is copied as it stands, a lone backslash
        // included.
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

// Reports through had whether the suffix was there, since the returned text alone cannot tell a
// unit of the wrong type from one that was chopped.
QString chopSuffix(const QString& text, QLatin1String suffix, bool* had)
{
    *had = text.endsWith(suffix);
    return *had ? text.left(text.size() - suffix.size()) : text;
}

bool isHexId(const QString& text)
{
    // containerOf() keeps the first 12 characters of an id, so anything shorter is refused.
    if (text.size() < 12)
        return false;
    for (const QChar c : text) {
        if (!c.isDigit() && (c.toLower() < QLatin1Char('a') || c.toLower() > QLatin1Char('f')))
            return false;
    }
    return true;
}

// A container's id from its scope's name (docker-<id>.scope, libpod-<id>.scope,
// machine-<name>.scope), or empty.
QString containerOf(const QString& unit)
{
    bool scope = false;
    const QString base = chopSuffix(unit, QLatin1String(".scope"), &scope);
    if (!scope)
        return QString();
    for (const QLatin1String prefix :
         {QLatin1String("docker-"), QLatin1String("libpod-"), QLatin1String("cri-containerd-")}) {
        // The hex test keeps a scope that merely shares the prefix from passing as a container.
        // The id is cut to 12 characters, which then serve in both the key and the shown name.
        if (base.startsWith(prefix) && isHexId(base.mid(prefix.size())))
            return base.mid(prefix.size(), 12);
    }
    if (base.startsWith(QLatin1String("machine-")))
        return unescapeUnitText(base.mid(8));
    return QString();
}

} // namespace

// Cuts the unit name down from both ends and unescapes last. For example,
// app-gnome-org.example.My\x2dApp-77.scope loses its suffix, app-, -77 and gnome-, which leaves
// org.example.My-App. Unescaping earlier would turn \x2d into a dash that the cuts take for a
// separator.
QString applicationIdOfUnit(const QString& unit)
{
    bool scope = false;
    bool service = false;
    QString rest = chopSuffix(unit, QLatin1String(".scope"), &scope);
    if (!scope)
        rest = chopSuffix(unit, QLatin1String(".service"), &service);
    if (!scope && !service)
        return QString();
    if (service) {
        const qsizetype at = rest.indexOf(QLatin1Char('@'));
        if (at >= 0)
            rest.truncate(at);
    }
    // The search for the dash starts at 6, the length of "dbus-:", so that it skips the dash
    // inside the prefix itself.
    if (service && rest.startsWith(QLatin1String("dbus-:"))) {
        // dbus-:1.2-org.example.App: the bus id has no dash.
        const qsizetype dash = rest.indexOf(QLatin1Char('-'), 6);
        return dash < 0 ? QString() : unescapeUnitText(rest.mid(dash + 1));
    }
    if (!rest.startsWith(QLatin1String("app-")))
        return QString();
    rest = rest.mid(4);
    if (scope) {
        // The random part that keeps two starts of one application apart.
        const qsizetype dash = rest.lastIndexOf(QLatin1Char('-'));
        // Without a dash there is no random part, and with a dash at 0 there is no id before it;
        // either way the scope is not taken for an application.
        if (dash <= 0)
            return QString();
        rest.truncate(dash);
    }
    // What remains is [<launcher>-]<id>; the id itself has its dashes escaped.
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        rest = rest.mid(dash + 1);
    return rest.isEmpty() ? QString() : unescapeUnitText(rest);
}

// The order is the priority, because find() stops at the first folder that has the entry: the
// user's own folders come before the system's, so a user's copy of an entry overrides the
// installed one.
QStringList DesktopEntries::standardFolders()
{
    QStringList data;
    const QString home = QDir::homePath();
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    data << (dataHome.isEmpty() ? home + QStringLiteral("/.local/share") : dataHome);
    data << home + QStringLiteral("/.local/share/flatpak/exports/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    data << dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    data << QStringLiteral("/var/lib/flatpak/exports/share");
    QStringList folders;
    // XDG_DATA_DIRS may already name the Flatpak folders added here, so repeats are dropped and
    // the first position is kept. The comparison is by text: /usr/share and /usr/share/ count as
    // two.
    for (const QString& d : std::as_const(data)) {
        const QString folder = d + QStringLiteral("/applications");
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

DesktopEntries::DesktopEntries(QStringList folders, QString language)
    : m_folders(std::move(folders)), m_language(language.isEmpty() ? QLocale::system().name() : language)
{
}

// entry is reset only once a file has been opened, so a false return leaves the caller's value
// untouched.
bool DesktopEntries::find(const QString& applicationId, DesktopEntry& entry) const
{
    // Unescaping can put a slash into an id (\x2f), and the file name built below would then point
    // into some other folder.
    if (applicationId.isEmpty() || applicationId.contains(QLatin1Char('/')))
        return false;
    const QString shortLanguage = m_language.section(QLatin1Char('_'), 0, 0);
    for (const QString& folder : m_folders) {
        QFile file(folder + QLatin1Char('/') + applicationId + QStringLiteral(".desktop"));
        // Entries are small; a huge file under that name is not one.
        if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        bool inMain = false;
        QString name;
        QString nameShort;
        QString nameFull;
        entry = DesktopEntry{};
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Other groups of an entry, such as its actions, have Name and Icon keys of their
                // own; these must not replace the application's.
                inMain = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (!inMain || eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed();
            const QString value = line.mid(eq + 1).trimmed();
            if (key == QLatin1String("Name"))
                name = value;
            else if (key == QStringLiteral("Name[%1]").arg(m_language))
                nameFull = value;
            else if (key == QStringLiteral("Name[%1]").arg(shortLanguage))
                nameShort = value;
            else if (key == QLatin1String("Icon"))
                entry.icon = value;
        }
        // The choice is made after the whole file is read, so the order of the lines does not
        // matter. With nl_NL, Name[nl_NL] wins over Name[nl], and that over the plain Name.
        entry.name = !nameFull.isEmpty() ? nameFull : !nameShort.isEmpty() ? nameShort : name;
        if (entry.name.isEmpty())
            entry.name = applicationId;
        return true;
    }
    return false;
}

// Tries the most telling answer first, each pass going over the whole path. An application unit
// therefore wins even when the leaf is an unnamed cgroup below it, or when a container scope lies
// deeper.
AppIdentity identityOfCgroupPath(const QString& path, const DesktopEntries& entries)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QString id = applicationIdOfUnit(parts[i]);
        if (id.isEmpty())
            continue;
        DesktopEntry entry;
        if (entries.find(id, entry))
            return AppIdentity{id, entry.name, entry.icon};
        return AppIdentity{id, id, QString()};
    }
    // Has to come before the system.slice test, or a container whose scope lies under system.slice
    // would be counted as a system service.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QString container = containerOf(parts[i]);
        if (!container.isEmpty())
            return AppIdentity{QStringLiteral("container:") + container,
                               QStringLiteral("Container ") + container, QString()};
    }
    // The root cgroup, whose path "/" splits into nothing. Returning here also keeps first() and
    // last() below from being called on an empty list.
    if (parts.isEmpty())
        return AppIdentity{QStringLiteral("system"), QStringLiteral("System"), QString()};
    if (parts.first() == QLatin1String("system.slice") || parts.first() == QLatin1String("init.scope"))
        return AppIdentity{QStringLiteral("system"), QStringLiteral("System services"), QString()};
    const QString leaf = parts.last();
    if (leaf.startsWith(QLatin1String("session-")) && leaf.endsWith(QLatin1String(".scope")))
        return AppIdentity{QStringLiteral("session"), QStringLiteral("Session"), QString()};
    // The nearest service names the cgroup, but user@<uid>.service is passed over because it holds
    // a user's whole session. The key keeps the unit name escaped and with its suffix; only the
    // shown name is unescaped.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        bool service = false;
        const QString unit = chopSuffix(parts[i], QLatin1String(".service"), &service);
        if (service && !unit.startsWith(QLatin1String("user@")))
            return AppIdentity{QStringLiteral("unit:") + parts[i], unescapeUnitText(unit), QString()};
    }
    return AppIdentity{QStringLiteral("cgroup:") + path, path, QString()};
}

QString cgroup2MountPoint(const QString& mountTable)
{
    QFile file(mountTable);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString found;
    // Files under /proc have no size, so the table is read whole.
    const QByteArray table = file.readAll();
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Field 1 is the mount point and field 2 the file system type. The size test also drops
        // the empty piece after the last newline.
        if (fields.size() < 3 || fields[2] != "cgroup2")
            continue;
        // The table writes a space in a path as \040 (and tab, newline, \ alike).
        QByteArray point = fields[1];
        // The backslash comes last on purpose: \134040 stands for the literal text \040, and
        // decoding \134 first would let a later step turn it into a space. escaped + 1 skips the
        // backslash, so "040" read as octal gives 32.
        for (const char* escaped : {"\\040", "\\011", "\\012", "\\134"}) {
            const char c = static_cast<char>(QByteArray(escaped + 1).toInt(nullptr, 8));
            point.replace(escaped, QByteArray(1, c));
        }
        // Where both exist, the conventional place wins.
        if (found.isEmpty() || point == "/sys/fs/cgroup")
            found = QFile::decodeName(point);
    }
    return found;
}

CgroupNames::CgroupNames(QString root, DesktopEntries entries)
    : m_root(std::move(root)), m_entries(std::move(entries))
{
}

// Rebuilds m_paths from nothing, so cgroups that are gone drop out of it. m_known is left alone,
// which is how their identities outlive them.
void CgroupNames::walk()
{
    m_paths.clear();
    if (m_root.isEmpty())
        return;
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(m_root).toStdString());
    struct stat info
    {
    };
    // The iterator yields only what lies below the root, so the root's own inode is entered by
    // hand.
    if (::stat(root.c_str(), &info) == 0)
        m_paths.insert(info.st_ino, QStringLiteral("/"));
    std::error_code error;
    // Cgroups can vanish during the walk. The error_code overloads report that instead of
    // throwing; a failed step ends the loop and leaves the paths gathered so far.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        // is_directory() follows links, hence the separate test: a linked folder would otherwise
        // be entered under a second path.
        if (!it->is_directory(error) || it->is_symlink(error))
            continue;
        if (::stat(it->path().c_str(), &info) != 0)
            continue;
        const std::string relative = it->path().lexically_relative(root).string();
        m_paths.insert(info.st_ino, QLatin1Char('/') + QFile::decodeName(relative.c_str()));
    }
}

QHash<std::uint64_t, AppIdentity> CgroupNames::identify(const QList<std::uint64_t>& ids)
{
    QHash<std::uint64_t, AppIdentity> result;
    bool walked = false;
    for (const std::uint64_t id : ids) {
        if (const auto known = m_known.constFind(id); known != m_known.cend()) {
            result.insert(id, *known);
            continue;
        }
        // A path left from an earlier walk is used without walking again. The flag limits the cost
        // when several ids are unknown: the first one triggers the walk and the rest are looked up
        // in its result.
        if (!m_paths.contains(id) && !walked) {
            walk();
            walked = true;
        }
        const auto path = m_paths.constFind(id);
        if (path == m_paths.cend()) {
            // Gone before it was ever named: known only by its number, which
            // is not kept, so a later walk may still find it.
            result.insert(id, AppIdentity{QStringLiteral("cgroup:%1").arg(id),
                                          QStringLiteral("Closed program (cgroup %1)").arg(id), QString()});
            continue;
        }
        const AppIdentity identity = identityOfCgroupPath(*path, m_entries);
        // Entries are not removed again, so an id keeps this identity for the life of the object,
        // even if a desktop entry is installed later.
        m_known.insert(id, identity);
        result.insert(id, identity);
    }
    return result;
}

} // namespace ft
