// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CivilDate.h"
#include "LedgerLayout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace ft::report {

// The kinds of interface, by the codes the ledger stores.
enum class Kind
{
    Hardware = 0,
    Virtual = 1,
    Loopback = 2,
};
const char* kindName(Kind kind);

// Which interfaces the program counts into its periods (settings.ini,
// [COUNTING]), by the numbers of the settings' words.
enum class Counted
{
    AllButLoopback = 0,
    All = 1,
    Hardware = 2,
    Chosen = 3,
};

struct Interface
{
    std::int64_t id = 0;
    std::string name;
    Kind kind = Kind::Virtual;
};

// Which interfaces a listing adds up.
struct Filter
{
    enum class Scope
    {
        All,
        One,
        Counted,
    };
    Scope scope = Scope::All;
    std::string name; // for One
    Counted counted = Counted::AllButLoopback;
    std::vector<std::string> chosen; // for Counted::Chosen
    std::int64_t network = 0;        // only this network's bytes; 0 for all

    bool matches(const Interface& i) const;
};

struct Network
{
    std::int64_t id = 0;
    std::string key;
    std::string name;
    std::string type;
    std::string uuid;
    std::string ssid;
};

using Grain = ledger::Grain;
// The bytes of one interface in one hour, day or month; its interface an
// index into Ledger::interfaces().
using Cell = ledger::Cell;

struct AppUsage
{
    std::string key;
    std::string name;
    std::string icon;
    bool other = false;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    std::uint64_t total() const { return received + sent; }
};

struct NetworkUsage
{
    Network network;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    std::uint64_t total() const { return received + sent; }
};

std::int64_t dayKey(CivilDate day);

// usage.db opened read-only: the program may be writing it at the same time
// (write-ahead logging lets both go on).
class Ledger
{
public:
    // Null with why set when the file is missing, must not be opened or
    // cannot be read; missing says which.
    static std::unique_ptr<Ledger> open(const std::string& path, std::string* why, bool* missing);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    const std::vector<Interface>& interfaces() const { return m_interfaces; }
    const std::vector<Network>& networks() const { return m_networks; }
    // The network a key, a UUID or a name names (a key or UUID first), or
    // nullptr.
    const Network* findNetwork(const std::string& nameOrUuid) const;

    // Keeps at most kib KiB of the file's pages in memory.
    void setCacheKiB(int kib);

    // The cells of the days from..to for the interfaces the filter takes,
    // ordered by key and then interface, handed over one at a time. False
    // with why set on a read failure, which may come after some cells.
    bool forEachCell(Grain grain, CivilDate from, CivilDate to, const Filter& filter,
                     const std::function<void(const Cell&)>& visit, std::string* why) const;
    // The applications' bytes of the days from..to, most used first, the
    // rest last; empty for a ledger from before applications were recorded.
    // Names of equal amounts by their characters' codes with codeOrder, else
    // letters without regard to case, then lower case first.
    bool applications(CivilDate from, CivilDate to, bool withLoopback, bool codeOrder,
                      std::vector<AppUsage>& out, std::string* why) const;
    // The networks' bytes of the days from..to on the filter's interfaces,
    // most used first, names of equal amounts as for applications().
    bool networkUsage(CivilDate from, CivilDate to, const Filter& filter, bool codeOrder,
                      std::vector<NetworkUsage>& out, std::string* why) const;

private:
    Ledger() = default;
    bool load(std::string* why);
    std::string error() const;

    sqlite3* m_db = nullptr;
    std::vector<Interface> m_interfaces;
    std::vector<Network> m_networks;
};

// path without empty, "." and ".." parts (as far as they go), as written:
// links are not followed.
std::string cleanPath(const std::string& path);

// Text as the ledger may hold it, made valid UTF-8: each byte that starts
// no valid sequence becomes U+FFFD.
std::string validUtf8(const char* text);

} // namespace ft::report
