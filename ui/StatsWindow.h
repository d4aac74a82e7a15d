// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QTableWidget;
class QTimer;

namespace ft {

class ProtocolStatsSource;

// "Bandwidth Statistics": the host's TCP, IP, UDP and ICMP counters in a
// two-column grid, refreshed every 500 ms while the window is open. A refresh
// rewrites only the cells whose counter changed since the previous one, so a
// quiet host costs four queries and no repaint. Closing the window forgets
// the previous readings; showing it again rebuilds the grid and writes every
// non-zero value anew.
class frmStats : public QWidget
{
    Q_OBJECT

public:
    // Rows of the grid, the header row "Parameters" / "Value" included.
    static constexpr int kRowCount = 79;

    explicit frmStats(ProtocolStatsSource& source, QWidget* parent = nullptr);
    ~frmStats() override;

    // Builds the grid and shows the present values. Runs by itself when the
    // closed window is shown.
    void Form_Load();
    // Stops the refresh and forgets the previous readings. Runs when the
    // window is closed.
    void Form_Unload();
    // Widens the columns where the labels need more room than designed.
    void fitColumns();
    // One refresh: the timer's work.
    void tmrUpdate_Timer();

    // The text of a grid cell, row 0 being the header row.
    QString cellText(int row, int col) const;
    // Whether the label of a grid row is bold.
    bool isBold(int row) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr int kTcpFields = 15;
    static constexpr int kIpFields = 23;
    static constexpr int kUdpFields = 5;
    static constexpr int kIcmpFields = 26;

    void writeChanged(const std::uint32_t* newValue, std::uint32_t* oldValue, int count, const int* rows);
    void setValue(int row, const QString& text);

    ProtocolStatsSource& m_source;
    QTableWidget* fgStats = nullptr;
    QTimer* tmrUpdate = nullptr;
    bool m_loaded = false;

    std::array<std::uint32_t, kTcpFields> m_prevTcp{};
    std::array<std::uint32_t, kIpFields> m_prevIp{};
    std::array<std::uint32_t, kUdpFields> m_prevUdp{};
    std::array<std::uint32_t, kIcmpFields> m_prevIcmp{};
};

} // namespace ft
