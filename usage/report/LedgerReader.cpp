// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LedgerReader.h"

#include "LedgerLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include <sqlite3.h>

namespace ft::report {

namespace {

// Reads the usage ledger, an SQLite database, and adds up its bytes by time, application and
// network. Opening goes in a fixed order: the path and its journal files are checked, SQLite opens
// the file read-only, and the interfaces and networks are loaded into memory. The queries then run
// against that one connection and use the loaded lists to turn row ids into entries and to apply
// the caller's filter. Text from the database is made valid UTF-8 on the way in, and failures come
// back as a false or null result with a reason.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    // Finalizing a null statement does nothing, so a failed prepare needs no special case here.
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    int prepared() const { return m_rc; }
    // Lets a Statement be passed straight to the sqlite3_ functions; it keeps ownership, so the
    // pointer must not outlive it.
    operator sqlite3_stmt*() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

std::string columnText(sqlite3_stmt* stmt, int column)
{
    // SQL NULL comes back as a null pointer, which validUtf8() turns into an empty text.
    return validUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

// A negative count is taken as 0, since the cast would turn -1 into 18446744073709551615 and swamp
// every sum it enters.
std::uint64_t columnBytes(sqlite3_stmt* stmt, int column)
{
    const std::int64_t value = sqlite3_column_int64(stmt, column);
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// Names in the order a reader expects of a list: letters without regard to
// case, then lower case first; or by the characters' codes.
bool namedBefore(const std::string& a, const std::string& b, bool codeOrder)
{
    if (codeOrder)
        return a < b;
    // Folds only A to Z, so the bytes of other UTF-8 letters stay whole and the order does not
    // depend on the process's locale.
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const auto folded = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                     [&](char x, char y) { return lower(x) < lower(y); });
    if (folded)
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                     [&](char x, char y) { return lower(x) < lower(y); }))
        return false;
    // Here the two differ at most in case. Lower case letters have the higher codes, so the
    // greater text goes first: "eth" before "Eth". Equal texts give false, as sorting requires.
    return a > b;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

// The absolute, cleaned path a link points to, or nothing.
std::string linkTarget(const std::string& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    // readlink() writes no terminating zero, so the length has to come from its result.
    std::string target(buffer, static_cast<std::size_t>(n));
    // A relative target counts from the folder that holds the link, not from the working
    // directory: /a/b pointing to ../c gives /a/../c, which is then cleaned to /c.
    if (target.front() != '/') {
        std::string folder = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
        if (path.front() != '/') {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd) == nullptr)
                return {};
            folder = folder.empty() ? cwd : std::string(cwd) + '/' + folder;
        }
        target = folder + '/' + target;
    }
    return cleanPath(target);
}

// Why a file that SQLite is about to open by name must not be (empty when
// it may): SQLite would wait for good on a FIFO, read a device, or make a
// ledger of whatever file a planted link points to. A link must lead to a
// regular file that starts with magic. link tells whether it was one.
std::string refusalOf(const std::string& path, std::string_view magic, bool* link)
{
    *link = false;
    struct stat st
    {
    };
    // lstat() looks at the link itself, where stat() would already have followed it. A missing
    // file is no reason to refuse, as the journal files are often absent.
    if (::lstat(path.c_str(), &st) != 0)
        return errno != ENOENT ? errnoText(errno) : std::string();
    *link = S_ISLNK(st.st_mode);
    if (!*link) {
        if (S_ISREG(st.st_mode))
            return {};
        if (S_ISDIR(st.st_mode))
            return "it is a folder, not a file";
        if (S_ISFIFO(st.st_mode))
            return "it is a FIFO, not a file";
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return "it is a device, not a file";
        if (S_ISSOCK(st.st_mode))
            return "it is a socket, not a file";
        return "it is not a regular file";
    }
    // With O_NONBLOCK, opening a link to a FIFO returns at once instead of waiting for a writer.
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? "it is a link to a file that does not exist" : errnoText(errno);
    std::string refusal;
    // Asks about the opened descriptor rather than the path, so the type and the bytes read below
    // belong to the same file even if the link changes meanwhile.
    if (::fstat(fd, &st) != 0) {
        refusal = errnoText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        refusal = "it is a link to something that is not a file";
    } else {
        std::string head(magic.size(), '\0');
        std::size_t got = 0;
        // pread() may return fewer bytes than asked or be interrupted, so it goes on until the
        // head is full, the file ends or an error comes.
        while (got < head.size()) {
            const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // An empty magic matches any regular file, so for the journal files the caller has to
        // decide by the link flag instead.
        if (got != magic.size() || head != magic) {
            const std::string target = linkTarget(path);
            refusal = "it is a link to " + (target.empty() ? std::string("another file") : target) +
                      ", which is not one of this program's files";
        }
    }
    ::close(fd);
    return refusal;
}

// Why the ledger or one of the journal files beside it must not be handed
// to SQLite, or an empty text.
std::string unsafeLedger(const std::string& path)
{
    // Every SQLite database starts with these sixteen bytes.
    static constexpr std::string_view kMagic("SQLite format 3", 16);
    bool link = false;
    if (std::string refusal = refusalOf(path, kMagic, &link); !refusal.empty())
        return refusal;
    // SQLite derives these names from the ledger's path and opens them itself, so they are checked
    // as well. No magic is asked for, but unlike the ledger none of them may be a link.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        bool sideLink = false;
        const std::string refusal = refusalOf(path + suffix, {}, &sideLink);
        if (!refusal.empty())
            return path + suffix + ": " + refusal;
        if (sideLink)
            return path + suffix + " is a link, which SQLite would write through";
    }
    return {};
}

} // namespace

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Hardware:
        return "hardware";
    case Kind::Loopback:
        return "loopback";
    case Kind::Virtual:
        break;
    }
    return "virtual";
}

// Decides by the scope alone which fields count: the name matters only for One, and counted and
// chosen only for Counted. The network field is not looked at here; the queries apply it.
bool Filter::matches(const Interface& i) const
{
    switch (scope) {
    case Scope::All:
        return true;
    case Scope::One:
        return i.name == name;
    case Scope::Counted:
        // The list of chosen names is searched only when the setting is Chosen; otherwise the last
        // argument is false whatever the list holds.
        return ledger::countedTakes(static_cast<int>(counted), static_cast<int>(i.kind),
                                    counted == Counted::Chosen &&
                                        std::find(chosen.begin(), chosen.end(), i.name) != chosen.end());
    }
    return false;
}

std::int64_t dayKey(CivilDate day)
{
    return ledger::dayKey(day.year(), day.month(), day.day());
}

// Works on the text alone, keeping a stack of parts: "/a/./b//../c" stacks a and b, drops b at
// "..", and gives "/a/c". An empty path stays empty, while "a/.." comes out as ".".
std::string cleanPath(const std::string& path)
{
    if (path.empty())
        return path;
    const bool absolute = path.front() == '/';
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        // Only a real name can be taken back. In a relative path such as "../../x" the leading
        // ".." parts have nothing to cancel and are kept by the last branch.
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (part == ".." && absolute) {
            // Above the root is the root.
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string clean = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        clean += (i > 0 ? "/" : "") + parts[i];
    return clean.empty() ? "." : clean;
}

// Walks the bytes once and copies each well-formed sequence whole. After a bad byte it moves on by
// just one, so E2 82 41 becomes two replacement characters and then "A", and the good letter is
// not lost.
std::string validUtf8(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const std::size_t size = std::strlen(text);
    out.reserve(size);
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = s[i];
        std::size_t length = 0;
        // The smallest code that needs this many bytes; anything below it is an overlong form,
        // such as E0 80 80 for zero.
        char32_t min = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence. They
        // match no branch, so length stays 0 and the byte is replaced.
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            min = 0x80;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            min = 0x800;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            min = 0x10000;
        }
        // A sequence cut off by the end of the text is ruled out before its bytes are read.
        bool valid = length > 0 && i + length <= size;
        char32_t code = length == 2 ? c & 0x1f : length == 3 ? c & 0x0f : c & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (s[i + k] & 0xc0) == 0x80;
            code = code << 6 | (s[i + k] & 0x3f);
        }
        // Also turns away surrogates, such as ED A0 80 for U+D800, and codes past the last one,
        // such as F4 90 80 80 for U+110000.
        valid = valid && code >= min && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (valid) {
            out.append(text + i, length);
            i += length;
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

Ledger::~Ledger()
{
    // Also runs for a ledger whose opening failed: SQLite usually hands out a handle even then,
    // and it has to be closed. A null handle is ignored.
    sqlite3_close_v2(m_db);
}

std::string Ledger::error() const
{
    return sqlite3_errmsg(m_db);
}

std::unique_ptr<Ledger> Ledger::open(const std::string& path, std::string* why, bool* missing)
{
    *missing = false;
    struct stat st
    {
    };
    // stat() follows links, so a link whose target is gone is reported as missing here, before the
    // closer checks.
    if (::stat(path.c_str(), &st) != 0) {
        *missing = true;
        *why = "no usage ledger at " + path;
        return nullptr;
    }
    if (const std::string refusal = unsafeLedger(path); !refusal.empty()) {
        *why = "cannot open " + path + ": " + refusal;
        return nullptr;
    }
    std::unique_ptr<Ledger> ledger(new Ledger);
    // A ledger that is not a link is opened without following one, so a
    // link swapped in after the check is not followed either.
    int flags = SQLITE_OPEN_READONLY;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        flags |= SQLITE_OPEN_NOFOLLOW;
    const int rc = sqlite3_open_v2(path.c_str(), &ledger->m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *why = "cannot open " + path + ": " + sqlite3_errstr(rc);
        return nullptr;
    }
    // Waits up to two seconds for a lock that another connection holds before a read fails as
    // busy.
    sqlite3_busy_timeout(ledger->m_db, 2000);
    std::string reason;
    if (!ledger->load(&reason)) {
        *why = "cannot read " + path + ": " + reason;
        return nullptr;
    }
    return ledger;
}

// Checks the layout version first, because the queries after it depend on the layout. The lists
// are filled here once and not changed later, so indexes and pointers into them hold as long as
// the Ledger does.
bool Ledger::load(std::string* why)
{
    int version = -1;
    {
        Statement stmt(m_db, "PRAGMA user_version");
        if (stmt.prepared() == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
    }
    if (version < 0) {
        *why = error();
        return false;
    }
    // SQLite gives a database 0 here until some program sets it, so 0 means that the file is a
    // database but no ledger.
    if (version == 0) {
        *why = "it is not a usage ledger";
        return false;
    }
    if (version > ledger::kVersion) {
        *why = "it was written by a newer version of Flowtally (layout " + std::to_string(version) + ")";
        return false;
    }
    {
        Statement stmt(m_db, ledger::sql::kInterfaces);
        int rc = stmt.prepared();
        // rc is set back to SQLITE_OK after each row so that the loop goes on. A failed prepare
        // skips the loop, and anything but SQLITE_DONE afterwards is an error.
        while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const int code = sqlite3_column_int(stmt, 2);
            m_interfaces.push_back({sqlite3_column_int64(stmt, 0), columnText(stmt, 1),
                                    code == 0   ? Kind::Hardware
                                    : code == 2 ? Kind::Loopback
                                                : Kind::Virtual});
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE) {
            *why = error();
            return false;
        }
    }
    // Ledgers of an older layout are read without this query; their list of networks stays empty.
    if (version >= 4) {
        Statement stmt(m_db, ledger::sql::kNetworks);
        int rc = stmt.prepared();
        while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            m_networks.push_back({sqlite3_column_int64(stmt, 0), columnText(stmt, 1), columnText(stmt, 2),
                                  columnText(stmt, 3), columnText(stmt, 4), columnText(stmt, 5)});
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE) {
            *why = error();
            return false;
        }
    }
    // The first and last day, each on its own so that SQLite reads them off
    // the ends of the key: a ledger without its days fails here.
    Statement stmt(m_db, "SELECT (SELECT min(day) FROM days), (SELECT max(day) FROM days)");
    int rc = stmt.prepared();
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    // Without a FROM the query gives exactly one row even when there are no days, its values then
    // being NULL, so an empty ledger still loads.
    if (rc != SQLITE_ROW) {
        *why = error();
        return false;
    }
    return true;
}

// Makes two passes so that a key or UUID anywhere in the list wins over a name that comes earlier.
// UUIDs match in either case, keys and names only exactly. The pointer leads into the Ledger and
// lives as long as it does.
const Network* Ledger::findNetwork(const std::string& nameOrUuid) const
{
    const auto sameUuid = [&](const std::string& uuid) {
        return uuid.size() == nameOrUuid.size() &&
               std::equal(uuid.begin(), uuid.end(), nameOrUuid.begin(), [](char a, char b) {
                   const auto lower = [](char c) {
                       return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                   };
                   return lower(a) == lower(b);
               });
    };
    for (const Network& n : m_networks) {
        if (n.key == nameOrUuid || (!n.uuid.empty() && sameUuid(n.uuid)))
            return &n;
    }
    for (const Network& n : m_networks) {
        if (n.name == nameOrUuid)
            return &n;
    }
    return nullptr;
}

void Ledger::setCacheKiB(int kib)
{
    // A failure leaves SQLite's default, which costs only memory.
    const std::string sql = "PRAGMA cache_size=" + std::to_string(-kib);
    // SQLite takes a negative cache size as KiB and a positive one as pages, hence the minus sign:
    // 512 is sent as -512.
    sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
}

bool Ledger::forEachCell(Grain grain, CivilDate from, CivilDate to, const Filter& filter,
                         const std::function<void(const Cell&)>& visit, std::string* why) const
{
    // Maps the database's ids to positions in m_interfaces, for the filtered interfaces only. Ids
    // need not be consecutive, so they cannot serve as positions themselves.
    std::unordered_map<std::int64_t, int> index;
    for (std::size_t i = 0; i < m_interfaces.size(); ++i) {
        if (filter.matches(m_interfaces[i]))
            index.emplace(m_interfaces[i].id, static_cast<int>(i));
    }
    // Nothing to read is a success without cells, not an error.
    if (index.empty() || !from.isValid() || !to.isValid() || from > to)
        return true;
    const int rc = ledger::forEachCell(
        m_db, grain, dayKey(from), dayKey(to), filter.network,
        [&index](std::int64_t id) {
            const auto found = index.find(id);
            // -1 marks an interface the filter leaves out, or an id that is not in the loaded
            // list.
            return found == index.end() ? -1 : found->second;
        },
        visit);
    if (rc != SQLITE_DONE) {
        *why = error();
        return false;
    }
    return true;
}

bool Ledger::applications(CivilDate from, CivilDate to, bool withLoopback, bool codeOrder,
                          std::vector<AppUsage>& out, std::string* why) const
{
    out.clear();
    Statement stmt(m_db, ledger::sql::kApplications);
    if (stmt.prepared() != SQLITE_OK) {
        // A ledger from before applications were recorded has no such table.
        if (error().find("no such table") != std::string::npos)
            return true;
        *why = error();
        return false;
    }
    sqlite3_bind_int64(stmt, 1, dayKey(from));
    sqlite3_bind_int64(stmt, 2, dayKey(to));
    sqlite3_bind_int(stmt, 3, withLoopback ? 1 : 0);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        AppUsage usage{columnText(stmt, 0),  columnText(stmt, 1), columnText(stmt, 2), false,
                       columnBytes(stmt, 3), columnBytes(stmt, 4)};
        // The key alone tells the entry for the remaining applications; its name plays no part.
        usage.other = usage.key == ledger::kOtherAppKey;
        if (usage.total() > 0)
            out.push_back(std::move(usage));
    }
    if (rc != SQLITE_DONE) {
        *why = error();
        // Drops the rows read before the failure, so the caller never gets a partial list as if it
        // were the whole.
        out.clear();
        return false;
    }
    // The collected rest goes last however large it is; then the larger total comes first, and
    // names settle equal totals.
    std::stable_sort(out.begin(), out.end(), [codeOrder](const AppUsage& a, const AppUsage& b) {
        if (a.other != b.other)
            return !a.other;
        if (a.total() != b.total())
            return a.total() > b.total();
        return namedBefore(a.name, b.name, codeOrder);
    });
    return true;
}

bool Ledger::networkUsage(CivilDate from, CivilDate to, const Filter& filter, bool codeOrder,
                          std::vector<NetworkUsage>& out, std::string* why) const
{
    out.clear();
    if (m_networks.empty() || !from.isValid() || !to.isValid() || from > to)
        return true;
    // The filter is asked once for each interface here instead of once for each row below.
    std::unordered_map<std::int64_t, bool> interfaces;
    for (const Interface& i : m_interfaces)
        interfaces.emplace(i.id, filter.matches(i));
    std::unordered_map<std::int64_t, std::size_t> index;
    for (std::size_t n = 0; n < m_networks.size(); ++n)
        index.emplace(m_networks[n].id, n);
    Statement stmt(m_db, ledger::sql::kNetworkUsage);
    int rc = stmt.prepared();
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(stmt, 1, dayKey(from));
        sqlite3_bind_int64(stmt, 2, dayKey(to));
    }
    std::map<std::size_t, NetworkUsage> sums;
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const auto network = index.find(sqlite3_column_int64(stmt, 0));
        const auto takes = interfaces.find(sqlite3_column_int64(stmt, 1));
        // Rows whose network or interface is not in the loaded lists are left out, as are those of
        // interfaces the filter does not take.
        if (network == index.end() || takes == interfaces.end() || !takes->second)
            continue;
        if (filter.network != 0 && m_networks[network->second].id != filter.network)
            continue;
        // Several interfaces may have used one network; their rows meet in one entry, created with
        // zero bytes on first use.
        NetworkUsage& usage = sums[network->second];
        usage.network = m_networks[network->second];
        usage.received += columnBytes(stmt, 2);
        usage.sent += columnBytes(stmt, 3);
    }
    if (rc != SQLITE_DONE) {
        *why = error();
        return false;
    }
    // out is filled only after the query has ended well, so a failure leaves it empty.
    for (const auto& [n, usage] : sums) {
        if (usage.total() > 0)
            out.push_back(usage);
    }
    std::stable_sort(out.begin(), out.end(), [codeOrder](const NetworkUsage& a, const NetworkUsage& b) {
        if (a.total() != b.total())
            return a.total() > b.total();
        return namedBefore(a.network.name, b.network.name, codeOrder);
    });
    return true;
}

} // namespace ft::report
