// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QWidget>

class QLabel;
class QTreeWidget;

namespace ft {

class UsageStore;
struct UsageFilter;

// The "Networks" page of the Usage window: the networks of the span chosen
// on the History page by use, on the interfaces its filter takes, with the
// exact bytes in the tips.
class NetworksPage : public QWidget
{
    Q_OBJECT

public:
    explicit NetworksPage(QWidget* parent = nullptr);

    // Shows the networks of the days from..to of store (none when store is
    // null); spanText names the span above the list.
    void showSpan(const UsageStore* store, QDate from, QDate to, const UsageFilter& filter,
                  const QString& spanText);

    QTreeWidget* list() const { return m_list; }

private:
    QLabel* m_span = nullptr;
    QTreeWidget* m_list = nullptr;
};

} // namespace ft
