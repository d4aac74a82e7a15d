// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A network namespace holding a given number of links (lo and veth pairs,
// both ends inside), made once per size for the run of a benchmark and
// deleted at its end. Needs root and the "ip" tool; without them the
// benchmark is skipped with the reason.

#include "Netns.h"

#include <benchmark/benchmark.h>

#include <QTemporaryFile>
#include <QTextStream>

#include <map>
#include <memory>

namespace ft::bench {

inline const test::Netns* namespaceWithLinks(int links, benchmark::State& state)
{
    static std::map<int, std::unique_ptr<test::Netns>> made;
    auto& ns = made[links];
    if (ns) {
        return ns.get();
    }
    QString why;
    ns = test::Netns::create(&why);
    if (!ns) {
        state.SkipWithError(qPrintable(why));
        return nullptr;
    }
    QTemporaryFile batch;
    if (!batch.open()) {
        state.SkipWithError("no temporary file");
        return nullptr;
    }
    {
        QTextStream out(&batch);
        for (int i = 0; i < (links - 1) / 2; ++i) {
            out << "link add fa" << i << " type veth peer name fb" << i << '\n';
        }
    }
    batch.close();
    QString error;
    if (!ns->ip({QStringLiteral("-batch"), batch.fileName()}, &error)) {
        state.SkipWithError(qPrintable(error));
        ns.reset();
        return nullptr;
    }
    return ns.get();
}

} // namespace ft::bench
